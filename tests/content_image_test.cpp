// The compiled-in image as a whole: its invariants, sizes and layout, the
// node numbers that its composite records name, the label pool and the leaf
// conventions of the content.
#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "content/content.h"
#include "tools/dsl/dsl.h"

namespace zel {
namespace {

// Reads the compiled-in kShippedImage directly and checks it against fixed expectations: the
// problems CheckImage reports, the counts ComputeStats gives, the node numbers that directory keys
// and composite records name, the label pool, how leaf numbers are stored and the shape of the
// print-mode branches. Nodes are read through NodeKindOf, NodeIndex, NodeCount and NodeTag. A
// sequence's NodeIndex is its first child, with its children numbered one after another, and a
// leaf's index and count give a run in one of the pools. Img, At and Root are small helpers; Root
// maps a directory key to its node number. The last test turns the image back into description
// text, compiles that text again and requires identical tables.
const DataBaseImage& Img() { return kShippedImage; }

// Returns the node at n by value; n must be below nodeCount.
Node At(uint32_t n) { return Img().nodes[n]; }

// Linear scan of the parallel directoryKeys and directoryNodes arrays.
uint32_t Root(uint16_t key) {
    for (uint32_t i = 0; i < Img().directoryCount; i++)
        if (Img().directoryKeys[i] == key) return Img().directoryNodes[i];
    // A missing key gives 0xFFFFFFFF, so an expectation of a real node number fails instead of
    // matching node 0.
    return 0xFFFFFFFFu;
}

TEST(ShippedImage, PassesEveryCheck) {
    const std::vector<std::string> problems = CheckImage(Img());
    // Each problem becomes its own failure, so one run lists them all; an empty list passes.
    for (const std::string& p : problems) ADD_FAILURE() << p;
}

TEST(ShippedImage, Sizes) {
    const ImageStats s = ComputeStats(Img());
    EXPECT_EQ(2252u, s.nodeCount);
    EXPECT_EQ(133u, s.directoryCount);
    EXPECT_EQ(107u, s.distinctRoots);
    EXPECT_EQ(111u, s.topLevelRoots);
    EXPECT_EQ(10u, s.maxDepth);
    EXPECT_EQ(5u, s.int32Count);
    EXPECT_EQ(167u, s.stringCount);
    EXPECT_EQ(5u, s.compositeCount);
    EXPECT_EQ(9u, s.compositePartCount);
    EXPECT_EQ(4u, s.optionListCount);
    EXPECT_EQ(33u, s.optionItemCount);
    EXPECT_EQ(206u, s.parameterSetSelectorCount);
    EXPECT_EQ(206u, s.parameterSetPartACount);
    EXPECT_EQ(1u, s.parameterSetPartBCount);
    EXPECT_EQ(10u, s.parameterSetPartCCount);
    EXPECT_EQ(1u, s.parameterSetPartDCount);
    // count is checked before at, so a kind the image never uses reads as 0 instead of throwing.
    auto kinds = [&](uint32_t kind) {
        return s.nodesByKind.count(kind) ? s.nodesByKind.at(kind) : 0u;
    };
    EXPECT_EQ(4u, kinds(NODE_COMPUTED));
    EXPECT_EQ(6u, kinds(NODE_STRING_SWITCH));
    EXPECT_EQ(2u, kinds(NODE_MASK_SWITCH));
    EXPECT_EQ(4u, kinds(NODE_GUARDED_LIST));
    EXPECT_EQ(0u, kinds(NODE_PRINTER_DATA_SWITCH));
    EXPECT_EQ(0u, kinds(NODE_LOCALE_SWITCH));
    EXPECT_EQ(0u, kinds(NODE_RANGE_CASE));
    // The pools that the content sizes only roughly; a large change here
    // means the description lost or duplicated runs.
    EXPECT_NEAR(603.0, s.int16Count, 30.0);
    EXPECT_NEAR(3350.0, s.byteCount, 100.0);
}

// Node 0 holds the top-level roots 1 to 111; every directory key names one of
// them, only 0x5008 names node 0; the trees that the Drv special queries and
// the composite records rely on sit at their fixed numbers.
TEST(ShippedImage, Layout) {
    EXPECT_EQ(NODE_SEQUENCE, NodeKindOf(At(0)));
    EXPECT_EQ(1u, NodeIndex(At(0)));
    // Node 0's children are nodes 1 to 111, the top-level roots.
    EXPECT_EQ(111u, NodeCount(At(0)));
    for (uint32_t i = 0; i < Img().directoryCount; i++) {
        const uint16_t key = Img().directoryKeys[i];
        if (i > 0) {
            // Strictly ascending keys, which also rules out a key appearing twice.
            EXPECT_LT(Img().directoryKeys[i - 1], key);
        }
        const uint32_t root = Img().directoryNodes[i];
        // 0x5008 is the only key whose root is node 0; every other key must point into 1 to 111.
        EXPECT_TRUE(key == 0x5008 ? root == 0 : root >= 1 && root <= 111) << std::hex << key;
    }
    // Fixed node numbers with their kind, their parameter tag where the kind has one, and every
    // key that must resolve to them.
    const struct {
        uint32_t node;
        uint32_t kind;
        uint32_t tag; // parameter, where the kind has one
        std::vector<uint16_t> keys;
    } named[] = {
        {9, NODE_GUARDED_LIST, 28, {0x1001, 0x1002, 0x1003, 0x1004, 0x1033, 0x500E}},
        {16, NODE_GUARDED_LIST, 7, {0x102F}},
        {17, NODE_GUARDED_LIST, 5, {0x102D}},
        {18, NODE_GUARDED_LIST, 4, {0x1007, 0x103A, 0x500B, 0x500C}},
        {19, NODE_SEQUENCE, 0, {0x1012, 0x5002}},
        {20, NODE_SEQUENCE, 0, {0x100C, 0x100E, 0x1014, 0x1016, 0x5003, 0x5004, 0x5005, 0x500D}},
        {21, NODE_SEQUENCE, 0, {0x1008, 0x1015, 0x1038, 0x5006, 0x5007}},
        {22, NODE_SWITCH, 5, {0x1026, 0x1027}},
    };
    for (const auto& n : named) {
        EXPECT_EQ(n.kind, NodeKindOf(At(n.node))) << n.node;
        if (n.kind != NODE_SEQUENCE) {
            EXPECT_EQ(n.tag, NodeTag(At(n.node))) << n.node;
        }
        for (uint16_t key : n.keys) EXPECT_EQ(n.node, Root(key)) << std::hex << key;
    }
    // Node 9, the guarded list on parameter 28, has 18 entries.
    EXPECT_EQ(18u, NodeCount(At(9)));
    EXPECT_EQ(1u, NodeCount(At(21)));
    // Node 21 has one child, a switch on parameter 4, which heads the print-mode tree.
    const Node printMode = At(NodeIndex(At(21)));
    EXPECT_EQ(NODE_SWITCH, NodeKindOf(printMode));
    EXPECT_EQ(4u, NodeTag(printMode));

    // Nodes 24 to 28: one-child sequences around the command pieces, named by
    // no directory key; the composite records name the pieces themselves.
    std::set<uint32_t> roots(Img().directoryNodes, Img().directoryNodes + Img().directoryCount);
    // Byte lengths of the five command pieces, in node order 24 to 28.
    const size_t pieceBytes[5] = {7, 12, 8, 12, 2};
    uint32_t piece[5];
    for (uint32_t i = 0; i < 5; i++) {
        const Node seq = At(24 + i);
        EXPECT_EQ(NODE_SEQUENCE, NodeKindOf(seq));
        EXPECT_EQ(1u, NodeCount(seq));
        EXPECT_EQ(0u, roots.count(24 + i));
        // The piece is the wrapper's single child, which the composite records name directly.
        piece[i] = NodeIndex(seq);
        EXPECT_EQ(NODE_BYTES, NodeKindOf(At(piece[i])));
        // Every piece is tagged 0x5008.
        EXPECT_EQ(0x5008u, NodeTag(At(piece[i])));
        EXPECT_EQ(pieceBytes[i], NodeCount(At(piece[i])));
    }
    // Expected composite records in image order, not key order: 0x1019 first, with five parts
    // mixing a piece, node 21's switch and nodes 9, 16 and 17.
    const struct {
        uint16_t key;
        std::vector<uint32_t> parts;
    } composites[] = {{0x1019, {piece[1], NodeIndex(At(21)), 9, 16, 17}},
                      {0x1018, {piece[0]}},
                      {0x101D, {piece[2]}},
                      {0x101C, {piece[3]}},
                      {0x101B, {piece[4]}}};
    ASSERT_EQ(5u, Img().compositeCount);
    // compositeFirstParts[e] is the offset of record e's parts in compositeParts; the part counts
    // 5 + 1 + 1 + 1 + 1 add up to the 9 that Sizes expects.
    for (uint32_t e = 0; e < 5; e++) {
        EXPECT_EQ(composites[e].key, Img().compositeKeys[e]);
        ASSERT_EQ(composites[e].parts.size(), Img().compositePartCounts[e]);
        for (uint32_t p = 0; p < Img().compositePartCounts[e]; p++)
            EXPECT_EQ(composites[e].parts[p],
                      Img().compositeParts[Img().compositeFirstParts[e] + p]);
    }
}

// Every label once, in a fixed order; the empty label of key 0x2001 is a run
// of length 0 where "Cleaning" starts.
TEST(ShippedImage, LabelPool) {
    // 22 status codes of 3 letters (66), seven 2-letter labels (14), five action names (51),
    // "PBUK" (4) and four model names (32): 167 characters with no separators.
    const std::string expected =
        "SSRSFARDCRSTTLNFEPBSTECHPIDTRBCHDCILSPSOPTLVRMIDHCUDJSDBSDWSDOCDSC"
        "BKCLLDNOSCVCVL"
        "CleaningRollerCleaningTestPrintChangeHeadChangeTank"
        "PBUK"
        "QXM-1800QXM-180JQXM-2050QXM-205J";
    ASSERT_EQ(167u, expected.size());
    // The pool holds no NUL, so exactly stringCount characters are compared.
    EXPECT_EQ(expected, std::string(Img().stringPool, Img().stringCount));
    int empty = 0;
    for (uint32_t n = 0; n < Img().nodeCount; n++) {
        if (NodeKindOf(At(n)) != NODE_STRING_CASE) continue;
        // A string case's info is the node number of its label leaf, whose index and count give
        // the label's run in the pool.
        const Node label = At(At(n).info);
        if (NodeCount(label) != 0) continue;
        empty++;
        // The empty label is a run of length 0 starting at offset 80, where "Cleaning" begins.
        EXPECT_EQ(expected.find("Cleaning"), NodeIndex(label));
    }
    // Exactly one string case has an empty label.
    EXPECT_EQ(1, empty);
}

// Numbers are stored in the narrowest kind that holds them, signed before
// unsigned; texts are ASCII with their NUL.
TEST(ShippedImage, LeafConventions) {
    for (uint32_t n = 0; n < Img().nodeCount; n++) {
        const Node leaf = At(n);
        // Every node is decoded this way; kinds that are not number leaves are skipped by the
        // switch below.
        const uint32_t kind = NodeKindOf(leaf), at = NodeIndex(leaf), count = NodeCount(leaf);
        std::vector<int32_t> v;
        switch (kind) {
        case NODE_INT8:
        case NODE_UINT8:
            for (uint32_t i = 0; i < count; i++)
                v.push_back(kind == NODE_INT8 ? static_cast<int8_t>(Img().bytePool[at + i])
                                              : Img().bytePool[at + i]);
            break;
        case NODE_INT16:
        case NODE_UINT16:
            for (uint32_t i = 0; i < count; i++)
                v.push_back(kind == NODE_INT16 ? static_cast<int16_t>(Img().int16Pool[at + i])
                                               : Img().int16Pool[at + i]);
            break;
        case NODE_INT32: v.assign(Img().int32Pool + at, Img().int32Pool + at + count); break;
        case NODE_TEXT: {
            // A text needs at least one character before its NUL.
            ASSERT_GT(count, 1u);
            EXPECT_EQ(0, Img().bytePool[at + count - 1]) << n;
            for (uint32_t i = 0; i + 1 < count; i++) {
                // Every character before the NUL must be printable ASCII, 0x20 to 0x7E.
                EXPECT_GE(Img().bytePool[at + i], 0x20) << n;
                EXPECT_LT(Img().bytePool[at + i], 0x7F) << n;
            }
            // Texts have no width to check, so the narrowest-kind test below is skipped.
            continue;
        }
        default: continue;
        }
        // True when every value of the leaf lies within lo to hi.
        auto all = [&](int32_t lo, int32_t hi) {
            for (int32_t x : v)
                if (x < lo || x > hi) return false;
            return true;
        };
        uint32_t narrowest = NODE_INT32;
        // The first range that fits wins, signed before unsigned: {180, 180} is UINT8, {360, 360}
        // is INT16 and {-1, 200} is INT16; only values outside all four ranges need INT32.
        if (all(-128, 127))
            narrowest = NODE_INT8;
        else if (all(0, 255))
            narrowest = NODE_UINT8;
        else if (all(-32768, 32767))
            narrowest = NODE_INT16;
        else if (all(0, 65535))
            narrowest = NODE_UINT16;
        EXPECT_EQ(narrowest, kind) << "node " << n << " key 0x" << std::hex << NodeTag(leaf);
    }
}

// The print-mode tree: 80 branches (sequences of 0x5006, 0x5007, 0x1015,
// 0x1038 and the direction switch), each with its own leaves; resolutions
// stored as int16 (360, 360) or uint8 (180, 180), commands of 25 bytes.
TEST(ShippedImage, PrintModeBranches) {
    int branches = 0;
    std::set<uint32_t> leaves;
    for (uint32_t n = 0; n < Img().nodeCount; n++) {
        const Node seq = At(n);
        if (NodeKindOf(seq) != NODE_SEQUENCE || NodeCount(seq) != 5) continue;
        const uint32_t first = NodeIndex(seq);
        // A branch is a five-child sequence whose first child is an int8 leaf tagged 0x5006; other
        // five-child sequences are ignored.
        if (NodeTag(At(first)) != 0x5006 || NodeKindOf(At(first)) != NODE_INT8) continue;
        branches++;
        const uint16_t keys[4] = {0x5006, 0x5007, 0x1015, 0x1038};
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(keys[i], NodeTag(At(first + i))) << n;
            // insert fails if a leaf already belongs to another branch, so each branch must have
            // leaves of its own.
            EXPECT_TRUE(leaves.insert(first + i).second) << n;
        }
        // The 0x1038 leaf of every branch is stored as uint8.
        EXPECT_EQ(NODE_UINT8, NodeKindOf(At(first + 3)));
        const Node directions = At(first + 4);
        ASSERT_EQ(NODE_SWITCH, NodeKindOf(directions));
        // The fifth child is the direction switch on parameter 6.
        EXPECT_EQ(6u, NodeTag(directions));
    }
    // Exactly 80 branches must be found.
    EXPECT_EQ(80, branches);
    for (uint32_t n = 0; n < Img().nodeCount; n++) {
        const Node leaf = At(n);
        // Keeps nodes tagged 0x1008 whose kind number is at most NODE_TEXT, the leaf kinds;
        // switches and sequences are skipped.
        if (NodeTag(leaf) != 0x1008 || NodeKindOf(leaf) > NODE_TEXT) continue;
        const uint32_t at = NodeIndex(leaf);
        // Each resolution leaf holds two values: (360, 360) as int16, or otherwise (180, 180) as
        // uint8.
        ASSERT_EQ(2u, NodeCount(leaf));
        if (NodeKindOf(leaf) == NODE_INT16) {
            EXPECT_EQ(360, Img().int16Pool[at]);
            EXPECT_EQ(360, Img().int16Pool[at + 1]);
        } else {
            EXPECT_EQ(NODE_UINT8, NodeKindOf(leaf)) << n;
            EXPECT_EQ(180, Img().bytePool[at]);
            EXPECT_EQ(180, Img().bytePool[at + 1]);
        }
    }
}

// The decompiled image compiles back to the same tables.
TEST(ShippedImage, DecompilesToItself) {
    const std::string text = DecompileImage(Img());
    CompiledImage again;
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(CompileDescription(text, "decompiled.zdl", &again, &diags))
        << (diags.empty() ? std::string() : FormatDiagnostic(diags[0]));
    const DataBaseImage b = again.Image();
    const DataBaseImage& a = Img();
    ASSERT_EQ(a.nodeCount, b.nodeCount);
    // Nodes are compared byte for byte, sizeof(Node) bytes each.
    EXPECT_EQ(0, std::memcmp(a.nodes, b.nodes, sizeof(Node) * a.nodeCount));
    ASSERT_EQ(a.byteCount, b.byteCount);
    EXPECT_EQ(0, std::memcmp(a.bytePool, b.bytePool, a.byteCount));
    ASSERT_EQ(a.int16Count, b.int16Count);
    // The int16 pool is 2 bytes per entry.
    EXPECT_EQ(0, std::memcmp(a.int16Pool, b.int16Pool, 2 * a.int16Count));
    ASSERT_EQ(a.stringCount, b.stringCount);
    EXPECT_EQ(0, std::memcmp(a.stringPool, b.stringPool, a.stringCount));
    ASSERT_EQ(a.parameterSetPartACount, b.parameterSetPartACount);
    EXPECT_EQ(0,
              std::memcmp(a.parameterSetPartA, b.parameterSetPartA, 48 * a.parameterSetPartACount));
}

} // namespace
} // namespace zel
