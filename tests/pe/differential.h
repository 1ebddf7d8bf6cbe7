/*
** differential.h - one query asked of zeldb.dll (through the harness) and
** of the Linux library linked into the same program, compared byte for
** byte.
*/
#ifndef ZELDB_TESTS_PE_DIFFERENTIAL_H
#define ZELDB_TESTS_PE_DIFFERENTIAL_H

#include <stdint.h>

#include <string>
#include <vector>

#include "tests/pe/dll_harness.h"

namespace pe {

/* Asks both the same query: with no buffer, then with a buffer of the size
** the first call reported (64 bytes when it reported none) and, for a value
** of some bytes, with one a byte too small; each buffer lies in a larger
** area, so that a write beyond it shows.  Appends to *faults
** every difference in result, size word or bytes, and every fault the
** harness found in the DLL's calls; adds the DLL's calls to *calls. */
void CompareQuery(const Dll& dll, int family, uint32_t key, const DataBaseQuery& q,
                  std::vector<std::string>* faults, long* calls);

/* The printer both sides know by name, in a printer store written once
** for this process; ZELDB_PRINTER_STORE and ZELDB_COUNTRY_CODE point the
** POSIX platform layer (and so the stand-ins) at it. */
extern const char16_t kSweepPrinter[];
void UseSweepPrinterStore();

} // namespace pe

#endif
