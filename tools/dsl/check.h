/*
** check.h - the checker's two scopes and the layout it finds, shared by the
** decompiler and the fuzz targets.
**
** The checker tests two sets of invariants.  Those of the structure keep
** the engine safe and bounded: every number, run and pair inside its table,
** no cycle, the depth and cost limits.  Those of the compiler's form hold for
** exactly the images the compiler can emit: node 0 the sequence of the
** roots, unused fields zero, texts and labels printable, every table in the
** compiler's order with no entry that nothing reads, and the nodes and pools
** laid out as the compiler lays out a description.  An image that keeps both
** decompiles to a text that compiles back to the same tables; CheckImage
** tests both.
**
** Where one node table could come from two texts (a node written at the
** first place that names it, or named there and written further on), the
** checker finds the reading whose pools come out as the image has them and
** reports it in ImageLayout, so that the decompiler writes that text.
*/
#ifndef ZELDB_TOOLS_DSL_CHECK_H
#define ZELDB_TOOLS_DSL_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/dsl/dsl.h"

namespace zel {

const uint32_t kNoNode = UINT32_MAX;

/* How the compiler laid the image out, node by node. */
struct ImageLayout {
    /* A node written as '@name' where a node goes: the node it copies (the
    ** one whose words and block it repeats, written out where it stands);
    ** kNoNode for every other node. */
    std::vector<uint32_t> copyOf;
    /* A case target written out at its case: that case node; kNoNode for a
    ** target named by '@name' and for nodes that are no case's target. */
    std::vector<uint32_t> placedBy;
    /* Nodes written as defs after the trees (named only by directory keys,
    ** composites or later case targets), in the order they are laid out. */
    std::vector<uint32_t> defs;
};

enum CheckScope {
    CHECK_STRUCTURE, /* what the engine relies on */
    CHECK_ALL        /* and the compiler's form (CheckImage) */
};

/* A problem that a compiler can trace back to the text: the kind, the
** checker's own line for it, and the nodes, keys or rows it is about.
** CheckImage gives only the lines; a compiler reports each traced kind
** where the author wrote it. */
enum ImageProblemKind {
    PROBLEM_OTHER,          /* text only */
    PROBLEM_DEPTH,          /* path: the deepest chain, from where evaluation starts */
    PROBLEM_COST,           /* path: the costliest children from the entry's node; key,
                          ** composite: the entry (a directory key or a composite) */
    PROBLEM_VALUE_SIZE,     /* node: the leaf; key, amount: its bytes as read, limit */
    PROBLEM_NO_DIRECTORY,   /* the directory is empty */
    PROBLEM_SELECTOR_REPEAT /* row repeats the parameter values of otherRow */
};
struct ImageProblem {
    ImageProblemKind kind = PROBLEM_OTHER;
    std::string text;
    std::vector<uint32_t> path;
    uint32_t node = 0, key = 0, row = 0, otherRow = 0;
    bool composite = false;
    uint64_t amount = 0, limit = 0;
};

/* Every problem of an image, as CheckImage finds them, with what each is
** about. */
std::vector<ImageProblem> CheckImageProblems(const DataBaseImage& img, uint32_t maxDepth,
                                             uint64_t maxCost,
                                             const std::vector<std::string>* nodeNames);

/* CheckImage with a scope; when every invariant holds and layout is given,
** it receives the compiler's layout of the image. */
std::vector<std::string> CheckImageScoped(const DataBaseImage& img, uint32_t maxDepth,
                                          uint64_t maxCost,
                                          const std::vector<std::string>* nodeNames,
                                          CheckScope scope, ImageLayout* layout);

} // namespace zel

#endif
