/*
** platform_double.h - the platform layer that tests link in place of the
** real one.  Printers, values, the country code and the clock are whatever
** the test sets; every open, close, allocation, free, printer-data read,
** country-code call and clock read is counted.  DoubleReset() restores the
** empty state; the fixture base class below calls it around every test.
**
** After a reset: no printer, no country code (the locale call fails), the
** clock reads 13 May 2024 09:05:07, and every allocation succeeds.
*/
#ifndef ZELDB_TESTS_PLATFORM_DOUBLE_H
#define ZELDB_TESTS_PLATFORM_DOUBLE_H

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace zel {

struct DoubleCounters {
    int opens = 0; /* successful PlatformOpenPrinter calls */
    int failedOpens = 0;
    int closes = 0;
    int allocations = 0; /* successful PlatformAlloc calls */
    int failedAllocations = 0;
    int frees = 0; /* PlatformFree calls on a non-NULL block */
    int printerDataReads = 0;
    int countryCodeCalls = 0;
    int clockReads = 0;
};

void DoubleReset();
const DoubleCounters& DoubleCount();

/* UTF-16 text as the public header's wide-character type and back: char16_t,
** or wchar_t on Windows, both 16-bit UTF-16 units there. */
inline const ZEL_WCHAR* AsWide(const char16_t* s) { return reinterpret_cast<const ZEL_WCHAR*>(s); }
inline const char16_t* AsUtf16(const ZEL_WCHAR* s) { return reinterpret_cast<const char16_t*>(s); }

/* Printers known by name; a handle for a caller that opened one itself. */
void DoubleAddPrinter(const std::u16string& name);
HANDLE DoubleCallerHandle(const std::u16string& name);
/* Handles opened through the platform layer and not yet closed. */
int DoubleOpenHandles();
/* The handle most recently opened through the platform layer. */
HANDLE DoubleLastOpened();

/* A named printer-data value of any length for a printer already added
** (the value name in ASCII).  A value longer than the reader's room answers
** the spooler's "more data" status; a shorter one fills only its bytes. */
void DoubleSetPrinterValue(const std::u16string& printer, const std::string& valueName,
                           const std::vector<uint8_t>& bytes);
void DoubleSetPrinterDword(const std::u16string& printer, const std::string& valueName,
                           uint32_t value);

/* One PlatformGetPrinterData call: the handle, and the name as passed.  When
** the name lies in a block taken through PlatformAlloc, `name` holds the
** whole block, so a missing or extra terminator shows; otherwise it holds
** the units up to and including the first 0. */
struct DoublePrinterDataRead {
    HANDLE handle;
    std::u16string name;
};
const std::vector<DoublePrinterDataRead>& DoublePrinterDataReads();

/* The user's country code as the locale would give it; until it is set,
** every country-code call fails.  DoubleFailCountryCodeFill() keeps the
** sizing call (no buffer) working and makes every filling call fail. */
void DoubleSetCountryCode(const std::string& text);
void DoubleFailCountryCodeFill();

void DoubleSetClock(const PlatformTime& time);

/* Makes the k-th PlatformAlloc from now fail (1 is the next one); 0 lets
** every allocation succeed. */
void DoubleFailAllocation(int k);
/* Blocks taken through PlatformAlloc and not yet freed. */
int DoubleLiveBlocks();

struct DoubleCase : ::testing::Test {
    void SetUp() override { DoubleReset(); }
    void TearDown() override { DoubleReset(); }
};

} // namespace zel

#endif
