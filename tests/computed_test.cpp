// Computed values: the worked values byte for byte, the size-first rule,
// missing parameters, the clamps and the clock-set command.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "api/query.h"
#include "computed/computed.h"
#include "tests/support/platform_double.h"
#include "tools/builder/image_builder.h"

namespace zel {
namespace {

using Bytes = std::vector<uint8_t>;

// A record of n integer parameters, all 0 but those set.
struct Params {
    std::vector<int32_t> ints;
    DataBaseQuery q;
    explicit Params(size_t n, std::initializer_list<std::pair<int, int32_t>> set = {})
        : ints(n, 0), q{nullptr, 0, 0, nullptr, static_cast<DWORD>(n), ints.data(), nullptr} {
        for (const auto& p : set) ints[p.first] = p.second;
    }
};

Bytes LE(std::initializer_list<int32_t> values) {
    Bytes out;
    for (int32_t v : values)
        for (int k = 0; k < 4; k++) out.push_back(static_cast<uint8_t>(uint32_t(v) >> (8 * k)));
    return out;
}

// Builds kind into a buffer of exactly the value's size after a sizing call.
Bytes Build(uint16_t kind, const DataBaseQuery& q, int32_t* pRc) {
    DWORD need = 0;
    EXPECT_EQ(DBR_MORE_DATA, BuildComputedValue(kind, &q, 0, nullptr, &need));
    Bytes out(need, 0xAA);
    DWORD written = 0;
    *pRc = BuildComputedValue(kind, &q, need, out.data(), &written);
    EXPECT_EQ(need, written);
    return out;
}

using Computed = DoubleCase;

TEST_F(Computed, ValuesFromPaperDimensions) {
    const struct {
        const char* what;
        uint16_t kind;
        std::initializer_list<std::pair<int, int32_t>> params;
        Bytes expected;
    } cases[] = {
        {"A4 command",
         COMPUTED_PAGE_FORMAT_COMMAND,
         {{29, 21000}, {30, 29700}},
         {0x1B, 0x28, 0x70, 0x08, 0x00, 0x02, 0xA6, 0x00, 0x00, 0x01, 0xE0, 0x00, 0x00}},
        {"A3 command, width clamped to 684",
         COMPUTED_PAGE_FORMAT_COMMAND,
         {{29, 29700}, {30, 42000}},
         {0x1B, 0x28, 0x70, 0x08, 0x00, 0x03, 0xC9, 0x00, 0x00, 0x02, 0xAC, 0x00, 0x00}},
        {"A4 length", COMPUTED_PAGE_LENGTH, {{29, 21000}, {30, 29700}}, {0xA6, 0x02, 0x00, 0x00}},
        // One hundredth beyond the margins rounds up to one sixtieth.
        {"just beyond the margins",
         COMPUTED_PAGE_FORMAT_COMMAND,
         {{29, 681}, {30, 1001}},
         {0x1B, 0x28, 0x70, 0x08, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}},
        // Paper smaller than its margins has nothing printable: 0, not the
        // quotient of a wrapped negative difference.
        {"smaller than the margins",
         COMPUTED_PAGE_FORMAT_COMMAND,
         {{29, 679}, {30, 999}},
         {0x1B, 0x28, 0x70, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"negative dimensions",
         COMPUTED_PAGE_FORMAT_COMMAND,
         {{29, -5000}, {30, -1}},
         {0x1B, 0x28, 0x70, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"zero length", COMPUTED_PAGE_LENGTH, {{30, 0}}, {0, 0, 0, 0}},
        {"custom area A4",
         COMPUTED_CUSTOM_AREA,
         {{29, 21000}, {30, 29700}},
         LE({340, 20320, 300, 28700})},
        {"custom area below the limit",
         COMPUTED_CUSTOM_AREA,
         {{29, 29639}, {30, 29700}},
         LE({340, 28959, 300, 28700})},
        {"custom area at the limit",
         COMPUTED_CUSTOM_AREA,
         {{29, 29640}, {30, 29700}},
         LE({340, 28956, 300, 28700})},
        {"custom area smaller than the margins",
         COMPUTED_CUSTOM_AREA,
         {{29, 500}, {30, 900}},
         LE({340, -180, 300, -100})},
        {"paper area, media 278",
         COMPUTED_PAPER_AREA,
         {{25, 21000}, {26, 29700}, {5, 278}},
         LE({340, 20320, 0, 29700})},
        {"paper area, media 277",
         COMPUTED_PAPER_AREA,
         {{25, 21000}, {26, 29700}, {5, 277}},
         LE({340, 20320, 300, 28700})},
        {"paper area, no clamp",
         COMPUTED_PAPER_AREA,
         {{25, 42000}, {26, 500}, {5, 0}},
         LE({340, 41320, 300, -500})},
    };
    for (const auto& c : cases) {
        Params p(31, c.params);
        int32_t rc = 0;
        const Bytes got = Build(c.kind, p.q, &rc);
        EXPECT_EQ(DBR_OK, rc) << c.what;
        EXPECT_EQ(c.expected, got) << c.what;
    }
}

// Sizing comes first and reads nothing: a short or missing buffer answers
// DBR_MORE_DATA with the size even for a record without parameters, and
// the buffer is left alone.
TEST_F(Computed, ShortBuffersLearnTheSizeBeforeAnythingIsRead) {
    const struct {
        uint16_t kind;
        DWORD size;
    } cases[] = {{1, 13}, {2, 16}, {3, 16}, {4, 4}, {5, 65}};
    const DataBaseQuery none = {nullptr, 0, 0, nullptr, 0, nullptr, nullptr};
    for (const auto& c : cases) {
        uint8_t buf[80];
        std::memset(buf, 0xAA, sizeof buf);
        DWORD need = 0;
        EXPECT_EQ(DBR_MORE_DATA, BuildComputedValue(c.kind, &none, c.size - 1, buf, &need));
        EXPECT_EQ(c.size, need) << c.kind;
        need = 0;
        EXPECT_EQ(DBR_MORE_DATA, BuildComputedValue(c.kind, &none, sizeof buf, nullptr, &need));
        EXPECT_EQ(c.size, need) << c.kind;
        for (uint8_t byte : buf) ASSERT_EQ(0xAA, byte) << c.kind;
    }
    EXPECT_EQ(0, DoubleCount().clockReads);
}

// Missing parameters answer DBR_NO_PARAM once the buffer is big enough; the
// size is stored all the same and the buffer is left alone.
TEST_F(Computed, MissingParametersAreReportedOnTheFillingCall) {
    const struct {
        uint16_t kind;
        DWORD count; // integer parameters the record carries
        bool nullArray;
        int32_t rc;
    } cases[] = {
        {1, 30, false, DBR_NO_PARAM}, {1, 31, true, DBR_NO_PARAM},  {1, 31, false, DBR_OK},
        {4, 30, false, DBR_NO_PARAM}, {4, 31, false, DBR_OK},       {2, 30, false, DBR_NO_PARAM},
        {2, 31, false, DBR_OK},       {3, 26, false, DBR_NO_PARAM}, {3, 26, true, DBR_NO_PARAM},
        {3, 27, false, DBR_OK},       {5, 0, true, DBR_OK}, // the clock reads no parameter
    };
    for (const auto& c : cases) {
        Params p(c.count, {});
        if (c.nullArray) p.q.pIntParams = nullptr;
        uint8_t buf[65];
        std::memset(buf, 0xAA, sizeof buf);
        DWORD need = 0;
        EXPECT_EQ(c.rc, BuildComputedValue(c.kind, &p.q, sizeof buf, buf, &need))
            << "kind " << c.kind << ", " << c.count << " parameters";
        EXPECT_NE(0u, need) << c.kind;
        if (c.rc != DBR_OK) {
            for (uint8_t byte : buf) ASSERT_EQ(0xAA, byte) << c.kind;
        }
    }
}

TEST_F(Computed, UnknownKindsWriteNothing) {
    for (uint16_t kind : {0, 6, 0xFFFF}) {
        uint8_t buf[65] = {};
        DWORD need = 0x12345678;
        Params p(31, {});
        EXPECT_EQ(DBR_NOT_FOUND, BuildComputedValue(kind, &p.q, sizeof buf, buf, &need));
        EXPECT_EQ(0x12345678u, need);
    }
}

TEST_F(Computed, ClockCommandCarriesTheLocalTime) {
    DoubleSetClock(PlatformTime{2024, 5, 13, 9, 5, 7});
    const DataBaseQuery none = {};
    int32_t rc = 0;
    const Bytes got = Build(COMPUTED_CLOCK_COMMAND, none, &rc);
    ASSERT_EQ(DBR_OK, rc);
    const char text[] = "\x1B[K\x02\x00\x00\x1F"
                        "QXLSTART\nControlMode=Common\n"
                        "SetTime=20240513090507\nQXLEND\n";
    const Bytes expected(text, text + sizeof text - 1);
    ASSERT_EQ(65u, expected.size());
    EXPECT_EQ(expected, got);
    EXPECT_EQ(1, DoubleCount().clockReads); // only the filling call read it
}

// A time that does not format to exactly 14 characters fails and leaves the
// buffer alone; the formatting stays within its 16 bytes however wide the
// fields are.
TEST_F(Computed, ClockThatDoesNotFitFails) {
    const PlatformTime times[] = {
        {10000, 1, 1, 0, 0, 0},
        {2024, 100, 1, 0, 0, 0},
        {65535, 65535, 65535, 65535, 65535, 65535},
    };
    for (const PlatformTime& t : times) {
        DoubleSetClock(t);
        uint8_t buf[65];
        std::memset(buf, 0xAA, sizeof buf);
        DWORD need = 0;
        const DataBaseQuery none = {};
        EXPECT_EQ(DBR_FAILED, BuildClockCommand(&none, sizeof buf, buf, &need)) << t.year;
        EXPECT_EQ(65u, need);
        for (uint8_t byte : buf) ASSERT_EQ(0xAA, byte) << t.year;
    }
}

// Through the entry sequence: a computed leaf is sized without reading the
// clock, then built.
TEST_F(Computed, ComputedLeavesThroughTheEntrySequence) {
    ImageBuilder b;
    b.Key(0x0100, b.Computed(0x0100, COMPUTED_CLOCK_COMMAND));
    b.Key(0x0101, b.Computed(0x0101, 9));
    b.Key(0x1004, b.GuardedList(28, {b.Guard(256, {b.Computed(0x1004, COMPUTED_CUSTOM_AREA)})}));
    const DataBaseImage img = b.Image();
    const DataBaseQuery none = {};
    DWORD need = 0;
    EXPECT_EQ(DBR_MORE_DATA, AccessDataBase(&img, FAMILY_ROOT, 0x0100, &none, 64, nullptr, &need));
    EXPECT_EQ(65u, need);
    EXPECT_EQ(0, DoubleCount().clockReads);
    uint8_t buf[65];
    EXPECT_EQ(DBR_OK, AccessDataBase(&img, FAMILY_ROOT, 0x0100, &none, sizeof buf, buf, &need));
    EXPECT_EQ(0, std::memcmp(buf + 43, "20240513090507", 14));
    EXPECT_EQ(DBR_NOT_FOUND, AccessDataBase(&img, FAMILY_ROOT, 0x0101, &none, 65, buf, &need));

    Params p(31, {{28, 256}, {29, 21000}, {30, 29700}});
    uint8_t area[16];
    EXPECT_EQ(DBR_OK, AccessDataBase(&img, FAMILY_DRV, 0x1004, &p.q, sizeof area, area, &need));
    EXPECT_EQ(16u, need);
    EXPECT_EQ(LE({340, 20320, 300, 28700}), Bytes(area, area + 16));
}

} // namespace
} // namespace zel
