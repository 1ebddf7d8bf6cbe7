/*
** fuzz_platform.h - the platform layer that the fuzz targets link in place
** of the real one.  Everything it answers comes from the fuzz input: the
** printers and their values, the country code, the clock; it can make the
** k-th allocation fail.  It counts what a call must give back (blocks,
** handles opened by name) and aborts at once on a free of a block it did not
** give or on closing a handle it did not open, so the fuzzer reports the
** input.  Single-threaded, like libFuzzer's callback.
*/
#ifndef ZELDB_FUZZ_PLATFORM_H
#define ZELDB_FUZZ_PLATFORM_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zel {
namespace fuzz {

/* Forgets every printer and setting; aborts if a block or a handle opened by
** name is still live (a call leaked it). */
void Reset();

/* A printer known by name (UTF-16) with named values (names in ASCII bytes
** as the input gives them, widened unit by unit). */
void AddPrinter(const std::u16string& name);
void SetPrinterValue(const std::u16string& printer, const std::string& valueName,
                     const std::vector<uint8_t>& bytes);
/* A handle of a printer already added, as a caller that opened it itself
** holds it; stays valid until Reset. */
HANDLE CallerHandle(const std::u16string& name);

void SetCountryCode(const std::string& text); /* until set, the locale call fails */
void SetClock(const PlatformTime& time);

/* The k-th allocation from now fails (1: the next); 0: none fails. */
void FailAllocation(int k);
int FailedAllocations();

int LiveBlocks();
int OpenHandles(); /* opened through PlatformOpenPrinter, not yet closed */

} // namespace fuzz
} // namespace zel

#endif
