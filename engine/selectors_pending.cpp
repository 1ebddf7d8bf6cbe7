/*
** selectors_pending.cpp - placeholders until the printer-data and locale
** selectors are built: every one fails.
*/
#include "engine/image.h"

namespace zel {

int32_t ReadPrinterDataSelector(const DataBaseImage*, uint16_t, const DataBaseQuery*, uint32_t*) {
    return DBR_FAILED;
}
int32_t ReadPrinterDataDword(const DataBaseImage*, HANDLE, Node, uint32_t*) { return DBR_FAILED; }
int32_t ReadLocaleSelector(uint16_t, uint32_t*) { return DBR_FAILED; }

} // namespace zel
