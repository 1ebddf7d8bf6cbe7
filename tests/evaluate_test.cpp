// Node evaluation: every node kind, every failure code, on small fixture
// images.  The leaf slot must be written only on DBR_OK; Eval() checks that
// on every call.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image.h"
#include "tools/builder/image_builder.h"

namespace zel {
namespace {

// Leaves built for K answer it, and tests query K + 1 or 0x0001 to see a miss; only the low 16
// bits of a key are compared, so K | 0x10000 also answers.
const DWORD K = 0x1001; // the requested key
// Words the slot holds before every evaluation, so EvalImage can tell whether EvaluateNode wrote
// it; EvaluateMalformed also reads its ref to mean that no repair node was given.
const Node kUntouched = {0xDEADBEEF, 0xFEEDFACE};

// Compares nodes by their two words as a pair, which gtest can compare and print on failure.
std::pair<uint32_t, uint32_t> W(Node n) { return {n.ref, n.info}; }

// Integer and string parameters, and the record over them.
struct Params {
    std::vector<int32_t> ints;
    std::vector<const char*> strings;
    // Empty vectors give a null array with a zero count. The record points into this object's
    // vectors, so the Params must outlive every use of the record.
    DataBaseQuery Record() const {
        DataBaseQuery q = {};
        q.cIntParams = static_cast<DWORD>(ints.size());
        q.pIntParams = ints.empty() ? nullptr : ints.data();
        q.cStringParams = static_cast<DWORD>(strings.size());
        q.ppStringParams = strings.empty() ? nullptr : strings.data();
        return q;
    }
};

// Evaluates node over img for key; the slot must keep its words unless the
// result is DBR_OK.
int32_t EvalImage(const DataBaseImage& img, Node node, const DataBaseQuery* q,
                  Node* pLeaf = nullptr, DWORD key = K) {
    // Start from the sentinel so a write on any failing path is caught below.
    Node slot = kUntouched;
    const int32_t rc = EvaluateNode(&img, key, q, node, &slot);
    // Every result except DBR_OK, including DBR_NOT_FOUND and the parameter errors, must leave
    // both words of the slot as they were.
    if (rc != DBR_OK) {
        EXPECT_EQ(W(kUntouched), W(slot)) << "slot written on result " << rc;
    }
    // The slot is copied out on failure too; callers use it only after DBR_OK.
    if (pLeaf != nullptr) *pLeaf = slot;
    return rc;
}

int32_t Eval(const ImageBuilder& b, Node node, const Params& p, Node* pLeaf = nullptr,
             DWORD key = K) {
    // The record lives for this call only, and the image is taken from the builder now, so nodes
    // placed after an earlier Eval are visible.
    const DataBaseQuery q = p.Record();
    return EvalImage(b.Image(), node, &q, pLeaf, key);
}

// A table row's answer: the leaf *expect in slot, or DBR_NOT_FOUND when
// expect is null.
void ExpectAnswer(const Node* expect, int32_t rc, const Node& slot) {
    if (expect == nullptr) {
        EXPECT_EQ(DBR_NOT_FOUND, rc);
    } else {
        // In a helper, ASSERT returns from the helper only: a failing row skips its slot check,
        // but the test's later rows still run.
        ASSERT_EQ(DBR_OK, rc);
        EXPECT_EQ(W(*expect), W(slot));
    }
}

// ---- leaves and direct evaluation -------------------------------------------

TEST(EvaluateLeaf, EveryLeafKindAnswersOnlyForItsKeyLowHalfCompared) {
    ImageBuilder b;
    // The last leaf names a run far outside any pool, yet it must still answer: a leaf is matched
    // by its key and its data is not read during evaluation.
    const Node leaves[] = {b.Bytes(K, {1}),
                           b.Int32(K, {1}),
                           b.Int8(K, {1}),
                           b.Int16(K, {1}),
                           b.UInt8(K, {1}),
                           b.UInt16(K, {1}),
                           b.Text(K, "x"),
                           b.Computed(K, 9),
                           MakeNode(NODE_INT32, 0xFFFFFF, K, 0xFFFF)}; // run far outside its pool
    for (const Node& leaf : leaves) {
        SCOPED_TRACE(NodeKindOf(leaf));
        // Keys that differ only above bit 15 match, e.g. 0x11001 and 0xFFFF1001 both answer as
        // 0x1001.
        for (DWORD key : {K, K | 0x10000u, K | 0xFFFF0000u}) {
            Node slot;
            ASSERT_EQ(DBR_OK, Eval(b, leaf, {}, &slot, key));
            EXPECT_EQ(W(leaf), W(slot));
        }
        EXPECT_EQ(DBR_NOT_FOUND, Eval(b, leaf, {}, nullptr, K + 1));
        EXPECT_EQ(DBR_NOT_FOUND, Eval(b, leaf, {}, nullptr, 0x0001));
    }
}

TEST(EvaluateLeaf, NullSlotFailsEvenForAMatchingLeaf) {
    ImageBuilder b;
    const Node leaf = b.Int8(K, {1});
    const DataBaseImage img = b.Image();
    // A null slot fails even when the leaf matches, whether the leaf is evaluated directly or
    // reached through a sequence.
    EXPECT_EQ(DBR_FAILED, EvaluateNode(&img, K, nullptr, leaf, nullptr));
    EXPECT_EQ(DBR_FAILED, EvaluateNode(&img, K, nullptr, b.Sequence({leaf}), nullptr));
}

TEST(EvaluateLeaf, LeavesNeedNoNodeTableButEveryOtherKindDoes) {
    // A value-initialized image has no node table.
    const DataBaseImage empty = {};
    // Leaves still answer by key alone.
    EXPECT_EQ(DBR_OK, EvalImage(empty, MakeNode(NODE_INT8, 0, K, 1), nullptr));
    EXPECT_EQ(DBR_NOT_FOUND, EvalImage(empty, MakeNode(NODE_TEXT, 0, K + 1, 1), nullptr));
    const Params p = {{0, 0}, {"x"}};
    const DataBaseQuery q = p.Record();
    // Each container kind fails here, even though the record holds the integer and string
    // parameters it could read.
    for (uint32_t kind : {NODE_SEQUENCE, NODE_GUARDED_LIST, NODE_GUARD, NODE_SWITCH,
                          NODE_STRING_SWITCH, NODE_MASK_SWITCH, NODE_CASE, NODE_DEFAULT})
        EXPECT_EQ(DBR_FAILED, EvalImage(empty, MakeNode(kind, 0, 0, 0), &q)) << kind;
}

TEST(EvaluateDirect, KindsThatAreNeverEvaluatedDirectlyFail) {
    ImageBuilder b;
    // Node 0 is a leaf for K. If any kind below were misread as a sequence over index 0 with one
    // child, it would answer DBR_OK instead of DBR_FAILED.
    b.Place({b.Int8(K, {1})}); // node 0: a leaf for K that a misread would find
    for (uint32_t kind : {0u, uint32_t{NODE_STRING_CASE}, uint32_t{NODE_MASK},
                          uint32_t{NODE_RANGE_CASE}, 22u, 0x80u, 255u})
        EXPECT_EQ(DBR_FAILED, Eval(b, MakeNode(kind, 0, K, 1), {{0}, {"x"}})) << kind;
}

// A guard, case or default met outside its owner reads as a sequence over
// its index and the low 16 bits of its info; its value is ignored.
TEST(EvaluateDirect, GuardCaseAndDefaultOutsideTheirOwnerAreSequences) {
    ImageBuilder b;
    const Node other = b.Int8(K + 1, {0}), leaf = b.Int8(K, {1});
    // Block layout: node block is a leaf for another key, and node block + 1 is the leaf for K.
    const uint32_t block = b.Place({other, leaf});
    struct Row {
        Node node;
        int32_t rc;
    } rows[] = {
        {MakeNode(NODE_GUARD, block, 7, 2), DBR_OK},          // guard value 7: no parameter read
        {MakeNodeWide(NODE_CASE, block, 0x00090002), DBR_OK}, // "case value" 0x90002: 2 children
        {MakeNodeWide(NODE_CASE, block, 0x00090001), DBR_NOT_FOUND}, // only the other key's leaf
        {MakeNodeWide(NODE_DEFAULT, block, 0), DBR_NOT_FOUND},       // info 0: no children
        {MakeNodeWide(NODE_DEFAULT, block, 2), DBR_OK},
    };
    for (const Row& r : rows) {
        Node slot;
        EXPECT_EQ(r.rc, Eval(b, r.node, {}, &slot)) << std::hex << r.node.ref << " " << r.node.info;
        // Only DBR_OK rows have a slot to compare.
        if (r.rc == DBR_OK) {
            EXPECT_EQ(W(leaf), W(slot));
        }
    }
}

// ---- sequences and the travel of results ---------------------------------------

TEST(EvaluateSequence, GoesOnOnlyOnNotFound) {
    ImageBuilder b;
    const Node first = b.Int8(K, {1}), second = b.Int8(K, {2});
    Node slot;
    // The first child misses and the search goes on. The second answers, so the third is never
    // reached, even though it also matches K.
    ASSERT_EQ(DBR_OK, Eval(b, b.Sequence({b.Int8(K + 1, {0}), first, second}), {}, &slot));
    EXPECT_EQ(W(first), W(slot));
    // An empty sequence is a plain miss, not a failure.
    EXPECT_EQ(DBR_NOT_FOUND, Eval(b, b.Sequence({}), {}));
    EXPECT_EQ(DBR_NOT_FOUND, Eval(b, b.Sequence({b.Int8(K + 1, {0}), b.Text(K + 2, "")}), {}));
}

// A failure in an earlier branch ends every enclosing list, unchanged, even
// when a later branch would have answered.
TEST(EvaluateSequence, ResultsTravelUnchangedThroughEveryContainer) {
    struct Inner {
        int32_t rc;
        // Each inner node gives its result before the wrapper's later leaf for K could answer. The
        // switch reads integer parameter 9 and the string switch reads string parameter 9, but the
        // record has only integer parameter 0 (= 1) and no strings; kind 0 fails.
        std::function<Node(ImageBuilder&)> make;
    } inners[] = {
        {DBR_NO_PARAM, [](ImageBuilder& b) { return b.Switch(9, {b.Default(b.Int8(K, {0}))}); }},
        {DBR_NO_STRING_PARAM,
         [](ImageBuilder& b) { return b.StringSwitch(9, {b.StringCase("a", b.Int8(K, {0}))}); }},
        {DBR_FAILED, [](ImageBuilder&) { return MakeNode(0, 0, K, 0); }},
    };
    // Each wrapper puts the inner node ahead of next, a leaf for K that would answer. The guards
    // and the case use value 1, which matches integer parameter 0, so every route leads to the
    // inner node first.
    const std::function<Node(ImageBuilder&, Node, Node)> wrappers[] = {
        [](ImageBuilder& b, Node in, Node next) {
            return b.Sequence({in, next});
        },
        [](ImageBuilder& b, Node in, Node next) {
            return b.Sequence({b.Sequence({b.Sequence({in})}), next});
        },
        [](ImageBuilder& b, Node in, Node next) {
            return b.GuardedList(0, {in, next});
        },
        [](ImageBuilder& b, Node in, Node next) {
            return b.GuardedList(0, {b.Guard(1, {in}), b.Guard(1, {next})});
        },
        [](ImageBuilder& b, Node in, Node next) {
            return b.Sequence({b.Switch(0, {b.Case(1, in), b.Default(next)}), next});
        },
    };
    for (const Inner& inner : inners) {
        for (size_t w = 0; w < sizeof wrappers / sizeof wrappers[0]; w++) {
            // A fresh builder for each combination, so each image holds only that combination's
            // nodes.
            ImageBuilder b;
            const Node in = inner.make(b);
            const Node root = wrappers[w](b, in, b.Int8(K, {5}));
            EXPECT_EQ(inner.rc, Eval(b, root, {{1}, {}}))
                << "inner " << inner.rc << " wrapper " << w;
        }
    }
}

// ---- guarded lists -------------------------------------------------------------

TEST(EvaluateGuardedList, TestsEachGuardAgainstTheParameterZeroExtended) {
    ImageBuilder b;
    const Node one = b.Int8(K, {1}), three = b.Int8(K, {3}), threeAgain = b.Int8(K, {33});
    // The list tests parameter 2. Rows pass {p, 0, p}, so parameter 2 is the row's value.
    const Node list =
        b.GuardedList(2, {b.Guard(1, {one}), b.Guard(3, {three}), b.Guard(3, {threeAgain})});
    // The second guard 3 is reached only when the first gives DBR_NOT_FOUND.
    const Node listMiss = b.GuardedList(
        2, {b.Guard(1, {one}), b.Guard(3, {b.Int8(K + 1, {0})}), b.Guard(3, {threeAgain})});
    // The guard 0xFFFF rows show that guards are zero-extended and compared with the whole
    // parameter: -1 (0xFFFFFFFF) and 0x1FFFF miss, and 0x10003 misses guard 3, though each equals
    // its guard in the low 16 bits.
    const Node big = b.Int8(K, {9});
    const Node wide = b.GuardedList(0, {b.Guard(0xFFFF, {big})});
    struct Row {
        Node root;
        int32_t param;
        const Node* expect; // nullptr: DBR_NOT_FOUND
    } rows[] = {
        {list, 1, &one},      {list, 3, &three},   {listMiss, 3, &threeAgain},
        {list, 2, nullptr},   {list, -1, nullptr}, {list, 0x10003, nullptr},
        {wide, 0xFFFF, &big}, {wide, -1, nullptr}, {wide, 0x1FFFF, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.param);
        Node slot;
        // With param 3, list answers three rather than threeAgain: the first guard whose child
        // answers ends the list.
        const int32_t rc = Eval(b, r.root, {{r.param, 0, r.param}, {}}, &slot);
        ExpectAnswer(r.expect, rc, slot);
    }
}

// The parameter is first read at the first guard.
TEST(EvaluateGuardedList, NeedsItsParameterOnlyWhenAGuardIsReached) {
    ImageBuilder b;
    const Node leaf = b.Int8(K, {1});
    const Node guard = b.Guard(1, {b.Int8(K, {2})});
    // An empty list needs no parameter and simply misses.
    EXPECT_EQ(DBR_NOT_FOUND, Eval(b, b.GuardedList(2, {}), {}));
    // A leaf ahead of every guard answers, so the missing parameter 2 is never read.
    EXPECT_EQ(DBR_OK, Eval(b, b.GuardedList(2, {leaf, guard}), {}));
    const Node late = b.GuardedList(2, {b.Int8(K + 1, {0}), guard});
    // Here the first child misses, so the guard is reached and parameter 2 must exist.
    EXPECT_EQ(DBR_NO_PARAM, Eval(b, late, {{1, 1}, {}})); // two parameters, number 2 missing
    EXPECT_EQ(DBR_NO_PARAM, Eval(b, late, {}));
    const DataBaseImage img = b.Image();
    // A null record, and a count of 3 with a null array, both count as a missing parameter rather
    // than a failure.
    EXPECT_EQ(DBR_NO_PARAM, EvalImage(img, late, nullptr));
    DataBaseQuery nullArray = {};
    nullArray.cIntParams = 3;
    EXPECT_EQ(DBR_NO_PARAM, EvalImage(img, late, &nullArray));
    // Parameter 2 = 1 passes the guard, whose child answers.
    EXPECT_EQ(DBR_OK, Eval(b, late, {{0, 0, 1}, {}}));
}

// ---- switches --------------------------------------------------------------------

TEST(EvaluateSwitch, MatchesCaseValuesOnAll32Bits) {
    ImageBuilder b;
    const Node a = b.Int8(K, {1}), c = b.Int8(K, {2}), m = b.Int8(K, {3}), z = b.Int8(K, {4});
    // The switch reads parameter 1; rows pass {0, p}.
    const Node sw =
        b.Switch(1, {b.Case(0x90000, a), b.Case(0xA0000, c), b.Case(0xFFFFFFFF, m), b.Case(0, z)});
    struct Row {
        int32_t param;
        const Node* expect;
    } rows[] = {{0x90000, &a},      {0xA0000, &c}, {-1, &m},           {0, &z},
                {0x10000, nullptr}, {9, nullptr},  {0x90001, nullptr}, {0x7FFFFFFF, nullptr}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << r.param);
        Node slot;
        const int32_t rc = Eval(b, sw, {{0, r.param}, {}}, &slot);
        ExpectAnswer(r.expect, rc, slot);
    }
}

TEST(EvaluateSwitch, TheFirstMatchIsFinalAndADefaultMatchesWhereverItStands) {
    ImageBuilder b;
    const Node hit = b.Int8(K, {1}), fallback = b.Int8(K, {2});
    // The matched case's subtree holds no leaf for K: DBR_NOT_FOUND, not the default.
    const Node emptyMatch = b.Switch(0, {b.Case(5, b.Int8(K + 1, {0})), b.Default(fallback)});
    // Param 5 matches case 5, whose subtree has no leaf for K. The switch ends with DBR_NOT_FOUND
    // and the default is not tried.
    EXPECT_EQ(DBR_NOT_FOUND, Eval(b, emptyMatch, {{5}, {}}));
    Node slot;
    ASSERT_EQ(DBR_OK, Eval(b, emptyMatch, {{6}, {}}, &slot));
    EXPECT_EQ(W(fallback), W(slot));
    // A default first wins over a later matching case, and hides a malformed one.
    const Node defaultFirst =
        b.Switch(0, {b.Default(fallback), b.Case(5, hit), MakeNode(NODE_SEQUENCE, 0, 0, 0)});
    // The default stands first, so it matches before case 5 and before the malformed sequence node
    // later in the case list is looked at.
    ASSERT_EQ(DBR_OK, Eval(b, defaultFirst, {{5}, {}}, &slot));
    EXPECT_EQ(W(fallback), W(slot));
    // A case of the wrong kind fails when it is reached, not before.
    const Node badLater = b.Switch(0, {b.Case(5, hit), b.Sequence({})});
    EXPECT_EQ(DBR_OK, Eval(b, badLater, {{5}, {}}));
    // Param 6 passes case 5 and reaches the sequence in the case list, which fails only at that
    // point.
    EXPECT_EQ(DBR_FAILED, Eval(b, badLater, {{6}, {}}));
}

TEST(EvaluateSwitch, TheParameterIsReadEvenWithoutCases) {
    ImageBuilder b;
    // Container kinds fail on an image without a node table, so one node is placed to let the
    // switch get as far as its parameter.
    b.Place({b.Int8(K + 1, {0})}); // a node table to exist
    // Parameter 1 with a case count of 0.
    const Node noCases = MakeNode(NODE_SWITCH, 0, 1, 0);
    const Node maskNoCases = b.MaskSwitch(1, 0xFF, {});
    for (Node sw : {noCases, maskNoCases}) {
        // Unlike a string switch without cases, an integer switch reads its parameter first: {0,
        // 0} misses, while {0} and a null record give DBR_NO_PARAM.
        EXPECT_EQ(DBR_NOT_FOUND, Eval(b, sw, {{0, 0}, {}}));
        EXPECT_EQ(DBR_NO_PARAM, Eval(b, sw, {{0}, {}}));
        EXPECT_EQ(DBR_NO_PARAM, EvalImage(b.Image(), sw, nullptr));
    }
}

TEST(EvaluateSwitch, MaskSwitchAndsTheParameterButNotTheCaseValue) {
    ImageBuilder b;
    const Node d = b.Int8(K, {0xD}), d123 = b.Int8(K, {0x23}), other = b.Int8(K, {0});
    // The parameter is ANDed with 0xF000 but each case value is used as written, so case 0xD123
    // can never match: a masked value has its low 12 bits clear.
    const Node sw =
        b.MaskSwitch(0, 0xF000, {b.Case(0xD123, d123), b.Case(0xD000, d), b.Default(other)});
    struct Row {
        int32_t param;
        const Node* expect;
    } rows[] = {{0xD000, &d},  {0xDFFF, &d},     {0xD123, &d},     {0x1D123, &d},
                {-0x3000, &d}, {0xC000, &other}, {0xE000, &other}, {0x123, &other}};
    for (const Row& r : rows) {
        Node slot;
        ASSERT_EQ(DBR_OK, Eval(b, sw, {{r.param}, {}}, &slot)) << std::hex << r.param;
        EXPECT_EQ(W(*r.expect), W(slot)) << std::hex << r.param;
    }
}

TEST(EvaluateSwitch, RangeCasesIncludeBothSignedBounds) {
    ImageBuilder b;
    const Node teen = b.Int8(K, {1}), neg = b.Int8(K, {2}), exact = b.Int8(K, {3});
    // A range whose low bound exceeds its high bound matches nothing. Both bounds are inclusive
    // and compared as signed values. The exact case 30 stands before the range 30..30, so the
    // first match wins.
    const Node sw = b.Switch(0, {b.RangeCase(20, 10, b.Int8(K, {9})), // empty range
                                 b.RangeCase(10, 20, teen), b.RangeCase(-5, -1, neg),
                                 b.Case(30, exact), b.RangeCase(30, 30, b.Int8(K, {8}))});
    struct Row {
        int32_t param;
        const Node* expect;
    } rows[] = {{9, nullptr},  {10, &teen}, {15, &teen}, {20, &teen},  {21, nullptr},
                {-6, nullptr}, {-5, &neg},  {-1, &neg},  {0, nullptr}, {30, &exact}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.param);
        Node slot;
        const int32_t rc = Eval(b, sw, {{r.param}, {}}, &slot);
        ExpectAnswer(r.expect, rc, slot);
    }
}

// ---- string switches -------------------------------------------------------------

TEST(EvaluateStringSwitch, MatchesWholeLabelsExactly) {
    ImageBuilder b;
    const Node letter = b.Int8(K, {1}), empty = b.Int8(K, {2}), other = b.Int8(K, {3}),
               bk = b.Int8(K, {4});
    // The switch reads string parameter 1; parameter 0 is a filler.
    const Node sw = b.StringSwitch(1, {b.StringCase("Letter", letter), b.StringCase("BK", bk),
                                       b.StringCase("", empty), b.Default(other)});
    const Node noDefault = b.StringSwitch(1, {b.StringCase("Letter", letter)});
    struct Row {
        const char* param;
        const Node* expect;
        const Node* expectNoDefault;
    } rows[] = {
        {"Letter", &letter, &letter},
        {"letter", &other, nullptr},
        {"LETTER", &other, nullptr},
        {"Letters", &other, nullptr},
        {"Lette", &other, nullptr},
        {"", &empty, nullptr},
        {nullptr, &empty, nullptr},
        // Two characters, each of which must match.
        {"BK", &bk, nullptr},
        {"BC", &other, nullptr},
        {"CK", &other, nullptr},
        {"B", &other, nullptr},
        {"BKK", &other, nullptr},
    };
    for (const Row& r : rows) {
        const Params p = {{}, {"unused", r.param}};
        // Names the row in failure messages, since a null param cannot be printed.
        const std::string name = r.param == nullptr ? "NULL" : r.param;
        Node slot;
        ASSERT_EQ(DBR_OK, Eval(b, sw, p, &slot)) << name;
        EXPECT_EQ(W(*r.expect), W(slot)) << name;
        // Without a default only an exact "Letter" answers; every other row misses.
        const int32_t rc = Eval(b, noDefault, p, &slot);
        EXPECT_EQ(r.expectNoDefault == nullptr ? DBR_NOT_FOUND : DBR_OK, rc) << name;
    }
}

TEST(EvaluateStringSwitch, NeedsItsParameterOnlyAtAStringCase) {
    ImageBuilder b;
    const Node other = b.Int8(K, {3});
    const Node defaultFirst = b.StringSwitch(1, {b.Default(other), b.StringCase("a", other)});
    const Node caseFirst = b.StringSwitch(1, {b.StringCase("a", other), b.Default(other)});
    const Node noCases = b.StringSwitch(1, {});
    // A count of 2 with a null array.
    DataBaseQuery nullArray = {};
    nullArray.cStringParams = 2;
    const Params one = {{}, {"a"}}; // parameter 1 missing
    const DataBaseImage img = b.Image();
    for (const DataBaseQuery* q : {static_cast<const DataBaseQuery*>(nullptr),
                                   static_cast<const DataBaseQuery*>(&nullArray)}) {
        // A default ahead of every string case answers without reading the parameter.
        EXPECT_EQ(DBR_OK, EvalImage(img, defaultFirst, q));
        // The first string case reached needs the parameter.
        EXPECT_EQ(DBR_NO_STRING_PARAM, EvalImage(img, caseFirst, q));
        // With no cases the parameter is never read, so the result is a plain miss.
        EXPECT_EQ(DBR_NOT_FOUND, EvalImage(img, noCases, q));
    }
    EXPECT_EQ(DBR_OK, Eval(b, defaultFirst, one));
    EXPECT_EQ(DBR_NO_STRING_PARAM, Eval(b, caseFirst, one));
}

TEST(EvaluateStringSwitch, BytesEqualComparesLengthBytes) {
    // 1 means equal and 0 unequal; only the given number of bytes is compared, so "abc" and "abd"
    // agree on 2 bytes.
    EXPECT_EQ(1, BytesEqual("abc", "abd", 2));
    EXPECT_EQ(0, BytesEqual("abc", "abd", 3));
    // Zero bytes always compare equal.
    EXPECT_EQ(1, BytesEqual("a", "b", 0));
    EXPECT_EQ(0, BytesEqual(nullptr, "a", 1));
    EXPECT_EQ(0, BytesEqual("a", nullptr, 1));
    // A zero byte does not end the comparison: the two bytes 0xFF, 0x00 are equal, and the
    // differing third byte lies beyond the length.
    EXPECT_EQ(1, BytesEqual("\xFF\x00x", "\xFF\x00y", 2));
}

// ---- malformed images ------------------------------------------------------------

// Each fixture breaks one reference or kind; the query has everything a
// well-formed tree would need (integer parameter 0 = 1, string parameter
// 0 = "x").  Where the fault is a node number equal to nodeCount, `repair`
// is the node that, appended, makes the same tree answer: so the bound is
// tested exactly: the node is in the table's memory, one past its count.
struct Malformed {
    const char* what;
    // make builds the broken tree and returns its root; when the fault is a node number one past
    // the table, it also sets *repair.
    std::function<Node(ImageBuilder&, Node* repair)> make;
};

const Malformed kMalformed[] = {
    {"sequence child at nodeCount",
     [](ImageBuilder& b, Node* repair) {
         *repair = b.Int8(K, {1});
         // The block holds one node, so child count 2 names the index equal to nodeCount.
         return MakeNode(NODE_SEQUENCE, b.Place({b.Int8(K + 1, {0})}), 0, 2);
     }},
    {"guarded-list child at nodeCount",
     [](ImageBuilder& b, Node* repair) {
         *repair = b.Int8(K, {1});
         return MakeNode(NODE_GUARDED_LIST, b.Place({b.Int8(K + 1, {0})}), 0, 2);
     }},
    {"passing guard's child at nodeCount",
     [](ImageBuilder& b, Node* repair) {
         *repair = b.Int8(K, {1});
         // Reserve first, so the guard can name g + 1, the next node to be placed. Guard value 1
         // passes with parameter 0 = 1.
         const uint32_t g = b.Reserve(1);
         b.Set(g, MakeNode(NODE_GUARD, g + 1, 1, 1));
         return MakeNode(NODE_GUARDED_LIST, g, 0, 1);
     }},
    {"directly evaluated case's child at nodeCount",
     [](ImageBuilder& b, Node* repair) {
         *repair = b.Int8(K, {1});
         return MakeNodeWide(NODE_CASE, b.Place({b.Int8(K + 1, {0})}), 2);
     }},
    {"switch case number at nodeCount",
     [](ImageBuilder& b, Node* repair) {
         *repair = MakeNodeWide(NODE_CASE, b.Place({b.Int8(K, {1})}), 1);
         // Case 7 misses parameter 0 = 1, so the switch goes on to its second case number, which
         // equals nodeCount.
         return MakeNode(NODE_SWITCH, b.Place({MakeNodeWide(NODE_CASE, 0, 7)}), 0, 2);
     }},
    {"case target at nodeCount",
     [](ImageBuilder& b, Node* repair) {
         *repair = b.Int8(K, {1});
         const uint32_t c = b.Reserve(1);
         b.Set(c, MakeNodeWide(NODE_CASE, c + 1, 1));
         return MakeNode(NODE_SWITCH, c, 0, 1);
     }},
    {"default target at nodeCount",
     [](ImageBuilder& b, Node* repair) {
         *repair = b.Int8(K, {1});
         const uint32_t c = b.Reserve(1);
         b.Set(c, MakeNodeWide(NODE_DEFAULT, c + 1, 0));
         return MakeNode(NODE_SWITCH, c, 0, 1);
     }},
    {"range case target at nodeCount",
     [](ImageBuilder& b, Node* repair) {
         *repair = b.Int8(K, {1});
         // The pair (0, 5) in the Int32Pool contains parameter 0 = 1, so the repaired case
         // matches.
         const uint32_t pair = b.AddInt32s({0, 5});
         const uint32_t c = b.Reserve(1);
         b.Set(c, MakeNodeWide(NODE_RANGE_CASE, c + 1, pair));
         return MakeNode(NODE_SWITCH, c, 0, 1);
     }},
    {"string case target at nodeCount",
     [](ImageBuilder& b, Node* repair) {
         *repair = b.Int8(K, {1});
         // A label is a BYTES node over text in the string pool; "x" matches string parameter 0.
         const uint32_t label = b.Place({MakeNode(NODE_BYTES, b.AddLabelText("x"), 0, 1)});
         const uint32_t c = b.Reserve(1);
         b.Set(c, MakeNodeWide(NODE_STRING_CASE, c + 1, label));
         return MakeNode(NODE_STRING_SWITCH, c, 0, 1);
     }},
    {"string case label at nodeCount",
     [](ImageBuilder& b, Node* repair) {
         *repair = MakeNode(NODE_BYTES, b.AddLabelText("x"), 0, 1);
         const uint32_t target = b.Place({b.Int8(K, {1})});
         const uint32_t c = b.Reserve(1);
         // Here the label number, not the target, is the one at nodeCount.
         b.Set(c, MakeNodeWide(NODE_STRING_CASE, target, c + 1));
         return MakeNode(NODE_STRING_SWITCH, c, 0, 1);
     }},
    {"mask node at nodeCount",
     [](ImageBuilder& b, Node* repair) {
         const uint32_t c = b.Place({MakeNodeWide(NODE_CASE, b.Place({b.Int8(K, {1})}), 1)});
         *repair = MakeNodeWide(NODE_MASK, c, 0xFF);
         // The mask switch names the next free node as its mask. The repair mask is 0xFF with case
         // value 1, and 1 & 0xFF = 1 matches.
         return MakeNode(NODE_MASK_SWITCH, b.NodeCountNow(), 0, 1);
     }},
    {"mask's first case at nodeCount",
     [](ImageBuilder& b, Node* repair) {
         *repair = MakeNodeWide(NODE_DEFAULT, b.Place({b.Int8(K, {1})}), 0);
         // The mask node is in the table; its first case number is the one at nodeCount.
         const uint32_t m = b.Reserve(1);
         b.Set(m, MakeNodeWide(NODE_MASK, m + 1, 0xFF));
         return MakeNode(NODE_MASK_SWITCH, m, 0, 1);
     }},
    {"mask switch naming a case instead of its mask",
     [](ImageBuilder& b, Node*) {
         // A mask switch must name a mask node first; a default there fails.
         return MakeNode(NODE_MASK_SWITCH, b.Place({b.Default(b.Int8(K, {1}))}), 0, 1);
     }},
    {"leaf in a switch's case list",
     [](ImageBuilder& b, Node*) { return MakeNode(NODE_SWITCH, b.Place({b.Int8(K, {1})}), 0, 1); }},
    {"string case in a switch",
     [](ImageBuilder& b, Node*) { return b.Switch(0, {b.StringCase("x", b.Int8(K, {1}))}); }},
    {"case in a string switch",
     [](ImageBuilder& b, Node*) { return b.StringSwitch(0, {b.Case(1, b.Int8(K, {1}))}); }},
    {"label of kind TEXT",
     [](ImageBuilder& b, Node*) {
         // Labels must be of kind BYTES; the same text under TEXT fails.
         const uint32_t label = b.Place({MakeNode(NODE_TEXT, b.AddLabelText("x"), 0, 1)});
         const uint32_t c =
             b.Place({MakeNodeWide(NODE_STRING_CASE, b.Place({b.Int8(K, {1})}), label)});
         return MakeNode(NODE_STRING_SWITCH, c, 0, 1);
     }},
    {"label text one byte beyond the string pool",
     [](ImageBuilder& b, Node*) {
         b.AddLabelText("ab");
         // Per the entry's description, a length of 2 from pool offset 1 runs one byte past the
         // string pool.
         const uint32_t label = b.Place({MakeNode(NODE_BYTES, 1, 0, 2)});
         const uint32_t c =
             b.Place({MakeNodeWide(NODE_STRING_CASE, b.Place({b.Int8(K, {1})}), label)});
         return MakeNode(NODE_STRING_SWITCH, c, 0, 1);
     }},
    {"empty label without a string pool",
     [](ImageBuilder& b, Node*) {
         // A zero-length label still fails when there is no string pool at all.
         const uint32_t label = b.Place({MakeNode(NODE_BYTES, 0, 0, 0)});
         const uint32_t c =
             b.Place({MakeNodeWide(NODE_STRING_CASE, b.Place({b.Int8(K, {1})}), label)});
         return MakeNode(NODE_STRING_SWITCH, c, 0, 1);
     }},
    {"range pair starting at the pool's last element",
     [](ImageBuilder& b, Node*) {
         // Position of the pool's last element: the pair would need one element after it.
         const uint32_t last = b.AddInt32s({0, 5, 0}) + 2;
         const uint32_t c =
             b.Place({MakeNodeWide(NODE_RANGE_CASE, b.Place({b.Int8(K, {1})}), last)});
         return MakeNode(NODE_SWITCH, c, 0, 1);
     }},
    {"range pair position 0xFFFFFFFF",
     [](ImageBuilder& b, Node*) {
         b.AddInt32s({0, 5});
         // A position whose successor does not fit in 32 bits must fail, not wrap around.
         const uint32_t c =
             b.Place({MakeNodeWide(NODE_RANGE_CASE, b.Place({b.Int8(K, {1})}), 0xFFFFFFFF)});
         return MakeNode(NODE_SWITCH, c, 0, 1);
     }},
    {"range case without an Int32Pool",
     [](ImageBuilder& b, Node*) {
         // No AddInt32s call, so the image has no Int32Pool for the pair.
         const uint32_t c = b.Place({MakeNodeWide(NODE_RANGE_CASE, b.Place({b.Int8(K, {1})}), 0)});
         return MakeNode(NODE_SWITCH, c, 0, 1);
     }},
    {"kind 0 reached through a sequence",
     [](ImageBuilder& b, Node*) {
         // The first child misses, so the kind-0 node is reached and fails.
         return b.Sequence({b.Int8(K + 1, {0}), MakeNode(0, 0, K, 0)});
     }},
    {"kind 22 behind a passing guard",
     [](ImageBuilder& b, Node*) {
         // Guard 1 passes with parameter 0 = 1 and hands on to the unknown kind 22.
         return b.GuardedList(0, {b.Guard(1, {MakeNode(22, 0, K, 0)})});
     }},
};

TEST(EvaluateMalformed, EveryBrokenReferenceOrKindFails) {
    const Params p = {{1}, {"x"}};
    for (const Malformed& m : kMalformed) {
        ImageBuilder b;
        Node repair = kUntouched;
        const Node root = m.make(b, &repair);
        // Untouched ref: the entry set no repair, and its tree must fail as built.
        if (repair.ref == kUntouched.ref) {
            EXPECT_EQ(DBR_FAILED, Eval(b, root, p)) << m.what;
            continue;
        }
        // The repairing node is there in memory, but the count stops before it.
        b.Place({repair});
        DataBaseImage img = b.Image();
        const DataBaseQuery q = p.Record();
        // With the repair counted the tree answers, proving the out-of-range number was its only
        // fault.
        EXPECT_EQ(DBR_OK, EvalImage(img, root, &q)) << m.what << ", repaired";
        // Dropping the count by one leaves the repair node in the table's memory but one past
        // nodeCount, so the bound is tested exactly.
        img.nodeCount--;
        EXPECT_EQ(DBR_FAILED, EvalImage(img, root, &q)) << m.what;
    }
}

} // namespace
} // namespace zel
