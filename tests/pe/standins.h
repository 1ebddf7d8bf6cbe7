/*
** standins.h - the functions zeldb.dll may import, as stand-ins a test
** process binds in their place.  Each keeps the real function's contract
** for the arguments the library passes and reports any other use as a
** fault rather than guessing; each counts its calls.
**
** They are built over the zel platform layer linked into the same program:
** the POSIX layer (its printer store and country-code rule, its clock) in
** the differential sweep, so that the DLL and the Linux library see the same
** printers; the platform double in the reused shipped-content tests, so that
** those tests' printers and counters reach the DLL too.
**
**   GlobalAlloc/GlobalFree  GMEM_FIXED only.  A block is tagged: a header
**                           before it and a guard after it; a new block is
**                           filled with 0xC5, a freed one with 0xDF.  A
**                           double free, a foreign pointer, an overrun or a
**                           block still live when checked is a fault.
**   OpenPrinterW, GetPrinterDataW, ClosePrinter
**                           the platform layer's printers; a handle that the
**                           stand-in did not open is never closed by it.
**   GetLocaleInfoA          LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY only.
**   GetLocalTime            the platform layer's clock.
**   _snprintf               msvcrt's rules: no terminator when the text just
**                           fits, -1 when it does not; %d conversions only.
**   strlen
*/
#ifndef ZELDB_TESTS_PE_STANDINS_H
#define ZELDB_TESTS_PE_STANDINS_H

#include <string>
#include <vector>

#include "tests/pe/pe_image.h"

namespace pe {

struct StandinCounts {
    long globalAlloc = 0, globalFree = 0;
    long openPrinter = 0, getPrinterData = 0, closePrinter = 0;
    long getLocaleInfo = 0, getLocalTime = 0;
    long snprintf_ = 0, strlen_ = 0; /* msvcrt's */
};

/* The import table to bind a DLL against. */
const std::vector<Import>& Standins();

const StandinCounts& StandinCount();
/* "GlobalAlloc 12, GlobalFree 12, ..." */
std::string DescribeStandinCounts();

/* The faults since the last call, then released: every contract fault, and
** every block still live and printer handle still open (those are freed and
** closed here, so that the next check starts clean). */
std::vector<std::string> TakeStandinFaults();

} // namespace pe

#endif
