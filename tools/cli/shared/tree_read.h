/*
** tree_read.h - reading a key's trees, shared by tree, keys, explain, table
** and diff: what a node is, the nodes a key's answer depends on, the values
** the trees test, and which branches can reach a leaf of a key.
*/
#ifndef ZELDB_TOOLS_CLI_TREE_READ_H
#define ZELDB_TOOLS_CLI_TREE_READ_H

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tools/cli/shared/cli.h"

namespace zel::cli {

/* Renderings stop at this depth, so that a malformed image cannot make
** them recurse without end. */
enum { MAX_RENDER_DEPTH = 64 };

std::string Plural(uint32_t n, const std::string& word); /* "1 child", "2 children" */
/* The mask node of a mask switch; false when it is malformed. */
bool MaskOf(const DataBaseImage* img, Node sw, Node* pMask);
/* A string case's label text. */
bool LabelOf(const DataBaseImage* img, Node c, std::string* pText);
std::string QuoteText(const std::string& s);
/* "case 9", "case 10..20", "default", "case \"BK\"". */
std::string CaseLabel(const DataBaseImage* img, Node c);
/* A leaf's value in the description language's notation: "uint16 21000, 29700". */
std::string LeafValueText(const DataBaseImage* img, Node n);
/* The composite row of a key, or -1. */
int64_t CompositeRow(const DataBaseImage* img, uint16_t key);

/* The nodes a node leads to: a container's children (label ""), a
** switch's case targets (label "case 9", "default"; a case outside the
** table is passed with label "" and its own number). */
void ForEachChild(const DataBaseImage* img, Node n,
                  const std::function<void(uint32_t child, const std::string& label)>& f);

/* Whether a node can lead to a leaf of one key: it is such a leaf, or a
** child or case target can.  Remembers what it has worked out. */
class KeyReach {
public:
    KeyReach(const DataBaseImage* img, uint16_t key) : img_(img), key_(key) {}
    bool operator()(uint32_t node);

private:
    const DataBaseImage* img_;
    uint16_t key_;
    std::map<uint32_t, bool> memo_;
};

/* One line about a node: "guarded list on i28, 2 children". */
std::string DescribeNode(const DataBaseImage* img, Node n, const Names& names);
/* The directory entry's root node number, or -1. */
int64_t RootOf(const DataBaseImage* img, uint16_t key);
/* The nodes whose trees a key's answer depends on (root, composite parts,
** option-list keys), with what each is evaluated for. */
struct TreeRoot {
    uint32_t node;
    uint16_t evaluatedFor;
    std::string role;
};
std::vector<TreeRoot> TreesOfKey(const DataBaseImage* img, int family, uint16_t key);

/* The parameter values that the trees below the given nodes test (guard
** values, case values, range bounds; string-case labels), each list in the
** order first met, without repeats. */
struct TestedValues {
    std::map<uint32_t, std::vector<int32_t>> ints;
    std::map<uint32_t, std::vector<std::string>> strings;
    std::map<uint32_t, std::vector<std::pair<int32_t, int32_t>>> ranges; /* range cases */
};
/* toLeaves: only the branches that can reach a leaf of the key each root
** is evaluated for (the values that can change which leaf answers). */
TestedValues CollectTestedValues(const DataBaseImage* img, const std::vector<TreeRoot>& roots,
                                 bool toLeaves = false);
/* The same for a key, the parameter-set selector columns included. */
TestedValues TestedValuesOfKey(const DataBaseImage* img, int family, uint16_t key,
                               bool toLeaves = false);

} // namespace zel::cli

#endif /* ZELDB_TOOLS_CLI_TREE_READ_H */
