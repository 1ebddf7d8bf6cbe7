// The engine over the real Windows platform layer: the locale switch sees
// the user's country code, the clock command carries the local time, and
// the printer-data switch asks the spooler through GlobalAlloc blocks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "api/query.h"
#include "computed/computed.h"
#include "tools/builder/image_builder.h"

namespace zel {
namespace {

const wchar_t kNoSuchPrinter[] = L"zeldb test: no such printer";

int32_t CountryFromWindows() {
    char text[16] = {};
    EXPECT_GT(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, text, sizeof text), 0);
    return std::atoi(text);
}

std::string Stamp(const SYSTEMTIME& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    return text;
}

// Key 0x0003 switches on the user's country code: the case for the code
// that Windows reports answers 1, any other code would answer 0.
TEST(Win32Engine, LocaleSwitchTakesTheCountryCodeWindowsGives) {
    const int32_t country = CountryFromWindows();
    ImageBuilder b;
    b.Key(0x0003,
          b.LocaleSwitch(0x500F, {b.Case(static_cast<uint32_t>(country), b.Int32(0x0003, {1})),
                                  b.Default(b.Int32(0x0003, {0}))}));
    const DataBaseImage img = b.Image();
    const DataBaseQuery q = {};
    int32_t value = -1;
    DWORD need = 0;
    ASSERT_EQ(DBR_OK, AccessDataBase(&img, FAMILY_ROOT, 0x0003, &q, sizeof value, &value, &need));
    EXPECT_EQ(1, value) << "country " << country;

    uint32_t direct = 0;
    ASSERT_EQ(DBR_OK, ReadLocaleSelector(0x500F, &direct));
    EXPECT_EQ(static_cast<uint32_t>(country), direct);
    EXPECT_EQ(DBR_FAILED, ReadLocaleSelector(0x500E, &direct));
}

TEST(Win32Engine, ClockCommandCarriesTheLocalTime) {
    ImageBuilder b;
    b.Key(0x0100, b.Computed(0x0100, COMPUTED_CLOCK_COMMAND));
    const DataBaseImage img = b.Image();
    const DataBaseQuery q = {};
    uint8_t buf[65];
    DWORD need = 0;
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    ASSERT_EQ(DBR_OK, AccessDataBase(&img, FAMILY_ROOT, 0x0100, &q, sizeof buf, buf, &need));
    GetLocalTime(&after);
    EXPECT_EQ(65u, need);
    const std::string stamp(reinterpret_cast<const char*>(buf + 43), 14);
    // The call may straddle a second: the stamp is one of the two readings.
    EXPECT_TRUE(stamp == Stamp(before) || stamp == Stamp(after))
        << stamp << " not " << Stamp(before) << " or " << Stamp(after);
    EXPECT_EQ(0, std::memcmp(buf + 35, "SetTime=", 8));
    EXPECT_EQ(0x0A, buf[64]);
}

// Key 0x0008 names value 302; key 0x0100 switches on that printer value,
// key 0x0101 needs no printer.
struct PrinterDataImage {
    ImageBuilder b;
    DataBaseImage img;
    PrinterDataImage() {
        b.Key(0x0008, b.Switch(0, {b.Case(302, b.Text(0x0008, "TovSLM_Status"))}));
        b.Key(0x0100, b.PrinterDataSwitch(302, {b.Case(5, b.Int32(0x0100, {55})),
                                                b.Default(b.Int32(0x0100, {99}))}));
        b.Key(0x0101, b.Int32(0x0101, {7}));
        img = b.Image();
    }
};

// The named printer does not exist: OpenPrinterW fails, no printer is
// closed, the key that needs no printer is answered and the printer-data
// switch reports that it has no printer.
TEST(Win32Engine, AMissingPrinterLeavesTheQueryAnsweredWithoutAPrinter) {
    PrinterDataImage fx;
    DataBaseQuery q = {};
    q.pPrinterName = kNoSuchPrinter;
    int32_t value = 0;
    DWORD need = 0;
    EXPECT_EQ(DBR_OK,
              AccessDataBase(&fx.img, FAMILY_ROOT, 0x0101, &q, sizeof value, &value, &need));
    EXPECT_EQ(7, value);
    EXPECT_EQ(DBR_NO_PRINTER,
              AccessDataBase(&fx.img, FAMILY_ROOT, 0x0100, &q, sizeof value, &value, &need));
}

// A handle the spooler does not know: the value name is found (a derived
// record and a name block, both GlobalAlloc blocks), GetPrinterDataW fails,
// and the switch falls back to its default.
TEST(Win32Engine, ASpoolerFailureTakesTheDefault) {
    PrinterDataImage fx;
    DataBaseQuery q = {};
    q.hPrinter = reinterpret_cast<HANDLE>(uintptr_t{0x7770});
    int32_t value = 0;
    DWORD need = 0;
    ASSERT_EQ(DBR_OK,
              AccessDataBase(&fx.img, FAMILY_ROOT, 0x0100, &q, sizeof value, &value, &need));
    EXPECT_EQ(99, value);
    uint32_t dword = 0;
    EXPECT_EQ(DBR_NOT_FOUND, ReadPrinterDataSelector(&fx.img, 302, &q, &dword));
    EXPECT_EQ(DBR_FAILED, ReadPrinterDataSelector(&fx.img, 312, &q, &dword));
}

} // namespace
} // namespace zel
