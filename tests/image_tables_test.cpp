// The image's table list and node-kind list reach everything that handles
// every table or every kind: an image whose every table is filled keeps each
// table through the builder, the statistics, the emitter, the fuzzer's codec
// and its comparison, and a change to any one table shows in each of them.
// The child blocks of each kind of node, bounded by the table.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image.h"
#include "fuzz/support/image_codec.h"
#include "fuzz/support/same_tables.h"
#include "tools/builder/image_builder.h"
#include "tools/dsl/dsl.h"

namespace zel {
namespace {

template <class T>
T Sample(uint32_t v) {
    return static_cast<T>(v);
}
template <>
Node Sample<Node>(uint32_t v) {
    return MakeNode(NODE_INT8, v, v, 1);
}

/* Two elements (two records) in every table, all different. */
ImageBuilder EveryTableFilled() {
    ImageBuilder b;
    uint32_t next = 1;
#define IMAGE_TABLE(field, type, count, role, recordSize, perLine, hex) \
    for (uint32_t k = 0; k < 2 * (recordSize); k++) b.field.push_back(Sample<type>(next++));
#include "engine/image_tables.def"
    return b;
}

/* The same builder with element 1 (or a byte of record 1) of one table
** changed. */
template <class Table>
void Bump(Table* t) {
    (*t)[t->size() - 1] = static_cast<typename Table::value_type>((*t)[t->size() - 1] + 100);
}
void Bump(std::vector<Node>* t) { t->back().info ^= 0x100u; }

TEST(ImageTables, EveryTableReachesTheImageTheStatisticsAndTheCodec) {
    const ImageBuilder b = EveryTableFilled();
    const DataBaseImage img = b.Image();
    const ImageStats st = ComputeStats(img);
#define IMAGE_TABLE(field, type, count, role, recordSize, perLine, hex) \
    EXPECT_NE(nullptr, img.field) << #field;                            \
    EXPECT_EQ(2u, img.count) << #field;                                 \
    EXPECT_EQ(2u, st.count) << #field;
#include "engine/image_tables.def"

    const std::string bytes = fuzz::EncodeImage(img);
    ImageBuilder back;
    EXPECT_EQ(bytes.size(), fuzz::DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()),
                                              bytes.size(), &back));
    EXPECT_EQ(nullptr, fuzz::FirstDifferentTable(b, back));
    EXPECT_EQ(EmitCpp(img, "zel::kImage"), EmitCpp(back.Image(), "zel::kImage"));
}

TEST(ImageTables, AChangeToAnyTableShowsInTheComparisonTheCodecAndTheEmitter) {
    const ImageBuilder b = EveryTableFilled();
    const std::string bytes = fuzz::EncodeImage(b.Image());
    const std::string cpp = EmitCpp(b.Image(), "zel::kImage");
    std::set<std::string> named;
#define IMAGE_TABLE(field, type, count, role, recordSize, perLine, hex)    \
    {                                                                      \
        ImageBuilder changed = b;                                          \
        Bump(&changed.field);                                              \
        const char* table = fuzz::FirstDifferentTable(b, changed);         \
        EXPECT_STREQ(#field, table);                                       \
        EXPECT_NE(bytes, fuzz::EncodeImage(changed.Image())) << #field;    \
        EXPECT_NE(cpp, EmitCpp(changed.Image(), "zel::kImage")) << #field; \
        named.insert(#field);                                              \
    }
#include "engine/image_tables.def"
    EXPECT_EQ(nullptr, fuzz::FirstDifferentTable(b, b));
    // the emitted record names every table's array
    for (const std::string& field : named) {
        const std::string array =
            "k" + std::string(1, static_cast<char>(field[0] - 'a' + 'A')) + field.substr(1);
        EXPECT_NE(std::string::npos, cpp.find(" " + array + ",")) << array;
    }
}

// A mask switch's cases follow its mask node; a block is never read beyond
// the node table, and a switch leads to the targets its cases name.
TEST(ImageTables, ChildBlocksByKindBoundedByTheTable) {
    ImageBuilder b;
    const Node leaf = b.Int8(0x1001, {1});
    const Node seq = b.Sequence({leaf, leaf});
    const Node sw = b.Switch(4, {b.Case(1, leaf), b.Default(leaf)});
    const Node masked = b.MaskSwitch(4, 0xF0, {b.Case(0x10, leaf)});
    const DataBaseImage img = b.Image();
    const Node maskNode = img.nodes[NodeIndex(masked)];
    const Node beyond = MakeNode(NODE_SEQUENCE, img.nodeCount - 1, 0, 3);
    const Node badMask = MakeNode(NODE_MASK_SWITCH, NodeIndex(seq), 4, 2); /* names a leaf */
    const struct {
        const char* what;
        Node node;
        uint32_t first, count;
        std::vector<uint32_t> children;
    } cases[] = {
        {"sequence", seq, NodeIndex(seq), 2, {NodeIndex(seq), NodeIndex(seq) + 1}},
        {"switch",
         sw,
         NodeIndex(sw),
         2,
         {NodeIndex(img.nodes[NodeIndex(sw)]), NodeIndex(img.nodes[NodeIndex(sw) + 1])}},
        {"mask switch",
         masked,
         NodeIndex(maskNode),
         1,
         {NodeIndex(img.nodes[NodeIndex(maskNode)])}},
        {"case",
         img.nodes[NodeIndex(sw)],
         NodeIndex(img.nodes[NodeIndex(sw)]),
         1,
         {NodeIndex(img.nodes[NodeIndex(sw)])}},
        {"leaf", leaf, 0, 0, {}},
        {"mask", maskNode, 0, 0, {}},
        {"not a kind", MakeNode(0, 1, 0, 1), 0, 0, {}},
        {"mask switch without its mask", badMask, 0, 0, {}},
        {"block beyond the table", beyond, img.nodeCount - 1, 3, {img.nodeCount - 1}},
    };
    for (const auto& c : cases) {
        const NodeBlock block = ChildBlock(&img, c.node);
        EXPECT_EQ(c.first, block.first) << c.what;
        EXPECT_EQ(c.count, block.count) << c.what;
        std::vector<uint32_t> children;
        ForEachChildNode(&img, c.node, [&](uint32_t n) { children.push_back(n); });
        EXPECT_EQ(c.children, children) << c.what;
    }
}

// The kinds are numbered without a gap, each with its own spelling and a
// class; no other number has either.
TEST(ImageTables, EveryKindHasOneSpellingAndAClass) {
    std::set<std::string> spellings;
    for (uint32_t k = 1; k <= NODE_KIND_LAST; k++) {
        ASSERT_NE(nullptr, NodeKindSpelling(k)) << k;
        EXPECT_TRUE(spellings.insert(NodeKindSpelling(k)).second) << NodeKindSpelling(k);
        EXPECT_NE(KIND_INVALID, NodeKindClassOf(k)) << k;
    }
    for (uint32_t k : {0u, uint32_t(NODE_KIND_LAST) + 1, 255u}) {
        EXPECT_EQ(nullptr, NodeKindSpelling(k)) << k;
        EXPECT_EQ(KIND_INVALID, NodeKindClassOf(k)) << k;
        EXPECT_EQ("kind " + std::to_string(k), NodeKindName(k));
    }
}

} // namespace
} // namespace zel
