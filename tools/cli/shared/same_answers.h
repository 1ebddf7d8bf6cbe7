/*
** same_answers.h - whether a key answers alike in two images, proved from
** their structure alone, without asking a single query.
**
** A key's answer is a function of what its route reads: the trees of the
** keys it evaluates (tree_read.h: TreesOfKey), and for the special routes
** the composite row, the option categories, or the parameter-set tables.
** Two images whose such parts are equal node by node (same kinds, same
** words but for node and pool positions, same pool contents of the key's
** own leaves, same children in the same order) answer the key alike under
** every query, on every printer.  The proof follows node positions in both images at once,
** so the two may number their nodes and lay out their pools differently.
**
** Invariants: "same" is only said when it holds (false means "not proved":
** the caller then compares answers); every position read from either
** image is bounds-checked, and a cycle (only a malformed image has one)
** ends the walk rather than looping.
*/
#ifndef ZELDB_TOOLS_CLI_SAME_ANSWERS_H
#define ZELDB_TOOLS_CLI_SAME_ANSWERS_H

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/image.h"

namespace zel::cli {

class SameAnswers {
public:
    SameAnswers(const DataBaseImage* a, const DataBaseImage* b) : a_(a), b_(b) {}
    /* Whether the key of the family answers alike in both images under
    ** every query.  Remembers the trees it has proved the same for each
    ** key walked, so that a tree that many parts of a key reach (or that
    ** many keys reach for the same key) is walked once. */
    bool Key(int family, uint16_t key);

private:
    enum Role : uint64_t { AS_NODE = 0, AS_MEMBER = 1 }; /* a node walked, a switch's member */
    bool KeyTree(uint16_t key);
    bool Trees(uint32_t x, uint32_t y, uint16_t key);
    bool Pair(uint32_t x, uint32_t y, Role role, uint16_t key, std::vector<uint64_t>* todo);
    bool MemberPair(Node n, Node m, std::vector<uint64_t>* todo) const;
    static bool Push(std::vector<uint64_t>* todo, uint32_t u, uint32_t v, Role r);
    static bool PushBlock(std::vector<uint64_t>* todo, uint32_t u, uint32_t v, uint32_t count,
                          Role r);
    bool SameLeafValue(Node x, Node y) const;
    bool SameCategory(uint16_t category) const;
    bool SameParameterSets() const;
    bool PrinterNamesSame();
    /* Node numbers are below 2^31 here (a compiled image has at most 2^24
    ** nodes): a pair and its role make one word. */
    static constexpr uint32_t kMaxNode = 0x7FFFFFFFu;
    static uint64_t PairKey(uint32_t x, uint32_t y, Role role) {
        return (uint64_t{x} << 32) | (uint64_t{y} << 1) | role;
    }

    const DataBaseImage* a_;
    const DataBaseImage* b_;
    /* by the key walked for: the pairs whose trees are the same */
    std::unordered_map<uint16_t, std::unordered_set<uint64_t>> proved_;
    /* the tree of the key that names the printer's values, read by every
    ** printer-data switch: compared when the first one is met */
    enum { UNKNOWN, SAME, DIFFERENT } printerNames_ = UNKNOWN;
};

} // namespace zel::cli

#endif /* ZELDB_TOOLS_CLI_SAME_ANSWERS_H */
