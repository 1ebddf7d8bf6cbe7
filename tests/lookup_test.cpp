// Key lookup and value reading: directory rules, the layout of every leaf
// kind, size negotiation, and what is (not) written on each result.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image.h"
#include "tools/builder/image_builder.h"

namespace zel {
namespace {

const Node kUntouched = {0xDEADBEEF, 0xFEEDFACE};
const DWORD kSizeUntouched = 0x5A5A5A5A;

std::pair<uint32_t, uint32_t> W(Node n) { return {n.ref, n.info}; }

// ---- ResolveKey --------------------------------------------------------------

TEST(ResolveKey, FindsTheFirstEqualKeyOnItsLowHalf) {
    ImageBuilder b;
    const Node first = b.Int8(0x2001, {1}), second = b.Int8(0x2001, {2});
    b.Key(0x0005, b.Int8(0x0005, {0}));
    b.Key(0x2001, first);
    b.Key(0x2001, second);
    const DataBaseImage img = b.Image();
    for (DWORD key : {0x2001u, 0x12001u, 0xFFFF2001u}) {
        Node slot = kUntouched;
        ASSERT_EQ(DBR_OK, ResolveKey(&img, key, nullptr, &slot)) << std::hex << key;
        EXPECT_EQ(W(first), W(slot));
    }
}

// Each result and whether the slot is left as it was.
TEST(ResolveKey, ResultsOfTheDirectoryAndOfEvaluation) {
    ImageBuilder b;
    b.Key(0x0001, b.Sequence({b.Int8(0x0002, {0})}));        // tree without a leaf for 0x0001
    b.Key(0x0003, b.Switch(4, {b.Default(b.Int8(3, {0}))})); // needs integer parameter 4
    b.KeyToNode(0x0004, 1000);                               // root beyond the node table
    b.Key(0x0006, MakeNode(0, 0, 6, 0));                     // malformed root
    const DataBaseImage good = b.Image();
    DataBaseImage countZero = good;
    countZero.directoryCount = 0;
    DataBaseImage noKeys = good;
    noKeys.directoryKeys = nullptr;
    DataBaseImage noRoots = good;
    noRoots.directoryNodes = nullptr;
    DataBaseImage noNodes = good;
    noNodes.nodes = nullptr;
    DataBaseImage exactCount = good;
    exactCount.nodeCount = good.directoryNodes[0]; // key 0x0001's root at nodeCount

    struct Row {
        const DataBaseImage* img;
        DWORD key;
        int32_t rc;
    } rows[] = {
        {&good, 0x0001, DBR_NOT_FOUND},   {&good, 0x0003, DBR_NO_PARAM},
        {&good, 0x0004, DBR_FAILED},      {&good, 0x0006, DBR_FAILED},
        {&good, 0x0007, DBR_NO_KEY},      {&good, 0x10007, DBR_NO_KEY},
        {&countZero, 0x0001, DBR_FAILED}, {&countZero, 0x0007, DBR_FAILED},
        {&noKeys, 0x0007, DBR_FAILED},    {&noRoots, 0x0007, DBR_FAILED},
        {&noNodes, 0x0001, DBR_FAILED},   {&exactCount, 0x0001, DBR_FAILED},
    };
    for (const Row& r : rows) {
        Node slot = kUntouched;
        EXPECT_EQ(r.rc, ResolveKey(r.img, r.key, nullptr, &slot))
            << "row " << (&r - rows) << " key " << std::hex << r.key;
        EXPECT_EQ(W(kUntouched), W(slot));
    }
    EXPECT_EQ(DBR_FAILED, ResolveKey(&good, 0x0001, nullptr, nullptr)); // no slot
}

// ---- ReadLeafValue: layouts -----------------------------------------------------

struct Layout {
    const char* what;
    Node leaf;
    std::vector<uint8_t> bytes; // the value exactly as delivered
};

// One image holding every kind; the INT16 and UINT16 leaves read the same
// Int16Pool element 0xFFFF.
struct LayoutImage {
    ImageBuilder b;
    std::vector<Layout> layouts;
    LayoutImage() {
        const uint32_t ffff = b.AddInt16s({0xFFFF, 0x1234, -2});
        layouts = {
            {"BYTES", b.Bytes(1, {0x00, 0xFF, 0x7F}), {0x00, 0xFF, 0x7F}},
            {"INT32", b.Int32(1, {-2, 0x01020304}), {0xFE, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1}},
            {"INT8", b.Int8(1, {0xFF, 0x7F}), {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0}},
            {"UINT8", b.UInt8(1, {0xFF, 0x80}), {0xFF, 0, 0, 0, 0x80, 0, 0, 0}},
            {"INT16",
             MakeNode(NODE_INT16, ffff, 1, 3),
             {0xFF, 0xFF, 0xFF, 0xFF, 0x34, 0x12, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
            {"UINT16",
             MakeNode(NODE_UINT16, ffff, 1, 3),
             {0xFF, 0xFF, 0, 0, 0x34, 0x12, 0, 0, 0xFE, 0xFF, 0, 0}},
            {"TEXT", b.Text(1, "Hi!"), {'H', 0, 'i', 0, '!', 0, 0, 0}},
            {"TEXT, empty", b.Text(1, ""), {0, 0}},
            {"BYTES, none", b.Bytes(1, {}), {}},
            {"INT32, none", MakeNode(NODE_INT32, 2, 1, 0), {}},
        };
    }
};

TEST(ReadLeafValue, EveryKindInItsLayoutAndNothingBeyondIt) {
    LayoutImage fx;
    const DataBaseImage img = fx.b.Image();
    for (const Layout& l : fx.layouts) {
        SCOPED_TRACE(l.what);
        const DWORD need = static_cast<DWORD>(l.bytes.size());
        std::vector<uint8_t> buf(need + 8, 0xAA);
        DWORD size = kSizeUntouched;
        ASSERT_EQ(DBR_OK, ReadLeafValue(&img, nullptr, static_cast<DWORD>(buf.size()), buf.data(),
                                        &size, &l.leaf));
        EXPECT_EQ(need, size);
        EXPECT_EQ(l.bytes, std::vector<uint8_t>(buf.begin(), buf.begin() + need));
        EXPECT_EQ(std::vector<uint8_t>(8, 0xAA),
                  std::vector<uint8_t>(buf.begin() + need, buf.end()));
    }
}

// No buffer, or one byte short: DBR_MORE_DATA with the size and the buffer
// untouched; a buffer of exactly the size is enough.
TEST(ReadLeafValue, SizeNegotiation) {
    LayoutImage fx;
    const DataBaseImage img = fx.b.Image();
    for (const Layout& l : fx.layouts) {
        SCOPED_TRACE(l.what);
        const DWORD need = static_cast<DWORD>(l.bytes.size());
        DWORD size = kSizeUntouched;
        EXPECT_EQ(DBR_MORE_DATA, ReadLeafValue(&img, nullptr, 0, nullptr, &size, &l.leaf));
        EXPECT_EQ(need, size);
        size = kSizeUntouched;
        EXPECT_EQ(DBR_MORE_DATA, ReadLeafValue(&img, nullptr, 1000, nullptr, &size, &l.leaf));
        EXPECT_EQ(need, size);
        std::vector<uint8_t> buf(need + 1, 0xAA);
        if (need > 0) {
            size = kSizeUntouched;
            EXPECT_EQ(DBR_MORE_DATA,
                      ReadLeafValue(&img, nullptr, need - 1, buf.data(), &size, &l.leaf));
            EXPECT_EQ(need, size);
            EXPECT_EQ(std::vector<uint8_t>(need + 1, 0xAA), buf);
        }
        size = kSizeUntouched;
        EXPECT_EQ(DBR_OK, ReadLeafValue(&img, nullptr, need, buf.data(), &size, &l.leaf));
        EXPECT_EQ(need, size);
        EXPECT_EQ(0xAA, buf[need]);
    }
}

// ---- ReadLeafValue: failures ---------------------------------------------------

// A run outside its pool still has a size: the call without a buffer learns
// it, the call with one fails and writes nothing, not even the size word.
TEST(ReadLeafValue, RunOutsideItsPoolFailsOnlyWhenRead) {
    ImageBuilder b;
    b.AddBytes({1, 2, 3});
    b.AddInt16s({1, 2});
    b.AddInt32s({1});
    struct Row {
        Node leaf;
        DWORD need;
    } rows[] = {
        {MakeNode(NODE_BYTES, 1, 1, 3), 3}, {MakeNode(NODE_TEXT, 3, 1, 1), 2},
        {MakeNode(NODE_INT8, 2, 1, 2), 8},  {MakeNode(NODE_UINT8, 0xFFFFFF, 1, 0xFFFF), 0x3FFFC},
        {MakeNode(NODE_INT16, 1, 1, 2), 8}, {MakeNode(NODE_UINT16, 2, 1, 1), 4},
        {MakeNode(NODE_INT32, 0, 1, 2), 8}, {MakeNode(NODE_INT32, 2, 1, 0), 0},
    };
    b.Key(0x0001, rows[0].leaf); // the key resolves: runs are not bounded at selection
    const DataBaseImage img = b.Image();
    Node slot = kUntouched;
    ASSERT_EQ(DBR_OK, ResolveKey(&img, 0x0001, nullptr, &slot));
    EXPECT_EQ(W(rows[0].leaf), W(slot));
    std::vector<uint8_t> buf(0x40000, 0xAA);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.leaf.ref << " " << r.leaf.info);
        DWORD size = kSizeUntouched;
        ASSERT_EQ(DBR_MORE_DATA, ReadLeafValue(&img, nullptr, 0, nullptr, &size, &r.leaf));
        ASSERT_EQ(r.need, size);
        EXPECT_EQ(DBR_FAILED, ReadLeafValue(&img, nullptr, static_cast<DWORD>(buf.size()),
                                            buf.data(), &size, &r.leaf));
        EXPECT_EQ(r.need, size); // still what the first call stored
        EXPECT_EQ(0xAA, buf[0]);
    }
}

TEST(ReadLeafValue, AbsentPoolFailsEvenForAnEmptyValue) {
    const DataBaseImage img = {};
    uint8_t buf[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    for (uint32_t kind :
         {NODE_BYTES, NODE_INT32, NODE_INT8, NODE_INT16, NODE_UINT8, NODE_UINT16, NODE_TEXT}) {
        const Node leaf = MakeNode(kind, 0, 1, 0);
        DWORD size = kSizeUntouched;
        EXPECT_EQ(DBR_MORE_DATA, ReadLeafValue(&img, nullptr, 0, nullptr, &size, &leaf)) << kind;
        EXPECT_EQ(0u, size);
        size = kSizeUntouched;
        EXPECT_EQ(DBR_FAILED, ReadLeafValue(&img, nullptr, sizeof buf, buf, &size, &leaf)) << kind;
        EXPECT_EQ(kSizeUntouched, size);
        EXPECT_EQ(0xAA, buf[0]);
    }
}

// Not a leaf: DBR_FAILED before the buffer is looked at, size word untouched.
// A computed kind that does not exist: DBR_NOT_FOUND, likewise.
TEST(ReadLeafValue, NonLeafKindsAndUnknownComputedKindsWriteNothing) {
    ImageBuilder b;
    b.AddBytes({1, 2, 3, 4});
    const DataBaseImage img = b.Image();
    struct Row {
        Node leaf;
        int32_t rc;
    } rows[] = {
        {MakeNode(0, 0, 1, 1), DBR_FAILED},
        {MakeNode(NODE_SEQUENCE, 0, 1, 1), DBR_FAILED},
        {MakeNode(NODE_CASE, 0, 1, 1), DBR_FAILED},
        {MakeNode(NODE_RANGE_CASE, 0, 1, 1), DBR_FAILED},
        {MakeNode(22, 0, 1, 1), DBR_FAILED},
        {MakeNode(255, 0, 1, 1), DBR_FAILED},
        {MakeNode(NODE_COMPUTED, 0, 1, 6), DBR_NOT_FOUND},
        {MakeNode(NODE_COMPUTED, 0, 1, 0), DBR_NOT_FOUND},
    };
    for (const Row& r : rows) {
        uint8_t buf[64];
        std::memset(buf, 0xAA, sizeof buf);
        DWORD size = kSizeUntouched;
        EXPECT_EQ(r.rc, ReadLeafValue(&img, nullptr, 0, nullptr, &size, &r.leaf)) << r.leaf.ref;
        EXPECT_EQ(r.rc, ReadLeafValue(&img, nullptr, sizeof buf, buf, &size, &r.leaf))
            << r.leaf.ref;
        EXPECT_EQ(kSizeUntouched, size);
        EXPECT_EQ(0xAA, buf[0]);
    }
}

// Lookup then read, as the entry points do: a key whose tree holds no leaf
// for it under these parameters changes neither slot nor buffer.
TEST(ReadLeafValue, ResolveThenReadOnAGuardedTree) {
    ImageBuilder b;
    b.Key(0x1003,
          b.GuardedList(28, {b.Guard(11, {b.Int16(0x1003, {14800, 21000})}),
                             b.Guard(9, {b.Int8(0x500E, {1}), b.Int16(0x1003, {21000, 29700})})}));
    const DataBaseImage img = b.Image();
    std::vector<int32_t> ints(29, 0);
    DataBaseQuery q = {};
    q.cIntParams = 29;
    q.pIntParams = ints.data();
    ints[28] = 9;
    Node leaf = kUntouched;
    ASSERT_EQ(DBR_OK, ResolveKey(&img, 0x1003, &q, &leaf));
    int32_t value[2] = {0, 0};
    DWORD size = 0;
    ASSERT_EQ(DBR_MORE_DATA, ReadLeafValue(&img, &q, 0, nullptr, &size, &leaf));
    ASSERT_EQ(8u, size);
    ASSERT_EQ(DBR_OK, ReadLeafValue(&img, &q, size, value, &size, &leaf));
    EXPECT_EQ(21000, value[0]);
    EXPECT_EQ(29700, value[1]);

    ints[28] = 10;
    leaf = kUntouched;
    EXPECT_EQ(DBR_NOT_FOUND, ResolveKey(&img, 0x1003, &q, &leaf));
    EXPECT_EQ(W(kUntouched), W(leaf));
}

} // namespace
} // namespace zel
