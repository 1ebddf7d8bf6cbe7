// The Windows platform layer against the system it runs on: the country
// code, the clock, printers by name and GlobalAlloc blocks, each compared
// with what the Win32 call gives directly.
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "engine/image.h"
#include "platform/platform.h"

namespace zel {
namespace {

// Seconds since midnight of a SYSTEMTIME, for comparisons that may straddle
// a second (or midnight, where the day check below catches up).
long SecondsOf(const SYSTEMTIME& t) { return (t.wHour * 60L + t.wMinute) * 60L + t.wSecond; }

TEST(Win32Platform, CountryCodeIsTheLocaleText) {
    char direct[16] = {};
    const int directLength =
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, direct, sizeof direct);
    ASSERT_GT(directLength, 1);

    const int need = PlatformGetCountryCode(nullptr, 0);
    EXPECT_EQ(directLength, need);
    char text[16];
    std::memset(text, 'x', sizeof text);
    ASSERT_EQ(need, PlatformGetCountryCode(text, need));
    EXPECT_STREQ(direct, text);
    EXPECT_EQ(0, PlatformGetCountryCode(text, need - 1)) << "a short buffer is a failure";

    // Wine takes the user's locale from LC_ALL: the German run must see 49.
    const char* lc = std::getenv("LC_ALL");
    if (lc != nullptr && std::strncmp(lc, "de_DE", 5) == 0) {
        EXPECT_STREQ("49", text);
    }
}

TEST(Win32Platform, LocalTimeIsGetLocalTime) {
    SYSTEMTIME before, after;
    PlatformTime t;
    GetLocalTime(&before);
    PlatformGetLocalTime(&t);
    GetLocalTime(&after);
    const SYSTEMTIME& day = (t.day == before.wDay) ? before : after;
    EXPECT_EQ(day.wYear, t.year);
    EXPECT_EQ(day.wMonth, t.month);
    EXPECT_EQ(day.wDay, t.day);
    const long s = (t.hour * 60L + t.minute) * 60L + t.second;
    if (before.wDay == after.wDay) {
        EXPECT_LE(SecondsOf(before), s);
        EXPECT_LE(s, SecondsOf(after));
    }
}

TEST(Win32Platform, AMissingPrinterDoesNotOpenAndLeavesTheHandle) {
    HANDLE h = reinterpret_cast<HANDLE>(uintptr_t{0x5151});
    EXPECT_FALSE(PlatformOpenPrinter(L"zeldb test: no such printer", &h));
    EXPECT_EQ(reinterpret_cast<HANDLE>(uintptr_t{0x5151}), h);
    EXPECT_FALSE(PlatformOpenPrinter(L"", &h));
    EXPECT_EQ(reinterpret_cast<HANDLE>(uintptr_t{0x5151}), h);
}

TEST(Win32Platform, PrinterDataWithoutAPrinterFails) {
    uint32_t value = 0x77777777, needed = 0;
    EXPECT_NE(0u, PlatformGetPrinterData(nullptr, L"TovSLM_Status", &value, 4, &needed));
    EXPECT_EQ(0x77777777u, value);
}

TEST(Win32Platform, ScratchBlocksAreFixedGlobalMemory) {
    void* p = PlatformAlloc(100);
    ASSERT_NE(nullptr, p);
    // A fixed block's handle is its address.
    EXPECT_EQ(p, GlobalHandle(p));
    EXPECT_GE(GlobalSize(p), 100u);
    std::memset(p, 0xA5, 100);
    PlatformFree(p);
    PlatformFree(nullptr);
}

// Derived records live in one GlobalAlloc block: seven words, then the
// integers, then the string pointers, released by FreeDerivedQuery.
TEST(Win32Platform, DerivedRecordsLiveInOneFixedGlobalBlock) {
    int32_t ints[60];
    for (int i = 0; i < 60; i++) ints[i] = 1000 + i;
    const char* strings[] = {"a", "b"};
    DataBaseQuery src = {
        reinterpret_cast<HANDLE>(uintptr_t{0x4242}), 0xDEADBEEF, 2, strings, 60, ints, nullptr};

    DataBaseQuery* q = AllocDerivedQuery(DQS_OPTION_ITEM, &src);
    ASSERT_NE(nullptr, q);
    EXPECT_EQ(static_cast<void*>(q), GlobalHandle(q));
    EXPECT_GE(GlobalSize(q), sizeof(DataBaseQuery) + 57 * sizeof(int32_t));
    EXPECT_EQ(src.hPrinter, q->hPrinter);
    EXPECT_EQ(0xDEADBEEFu, q->dwReserved);
    EXPECT_EQ(57u, q->cIntParams);
    EXPECT_EQ(reinterpret_cast<const int32_t*>(q + 1), q->pIntParams);
    EXPECT_EQ(0, std::memcmp(ints, q->pIntParams, 57 * sizeof(int32_t)));
    EXPECT_EQ(0u, q->cStringParams);
    EXPECT_EQ(nullptr, q->ppStringParams);
    FreeDerivedQuery(q);

    DataBaseQuery* n = AllocDerivedQuery(DQS_PRINTER_DATA_NAME, nullptr);
    ASSERT_NE(nullptr, n);
    const char* blockEnd = reinterpret_cast<const char*>(n) + GlobalSize(n);
    EXPECT_EQ(nullptr, n->hPrinter);
    EXPECT_EQ(1u, n->cIntParams);
    EXPECT_EQ(1u, n->cStringParams);
    EXPECT_LE(reinterpret_cast<const char*>(n->ppStringParams + 1), blockEnd);
    EXPECT_LE(reinterpret_cast<const char*>(n->pIntParams + 1), blockEnd);
    FreeDerivedQuery(n);
    FreeDerivedQuery(nullptr);
}

} // namespace
} // namespace zel
