/*
** handlers_pending.cpp - placeholders for the special handlers until they
** are built: every special key answers DBR_NOT_FOUND.
*/
#include "drv/drv.h"

namespace zel {

int32_t BuildOptionList(const DataBaseImage*, DWORD, const DataBaseQuery*, DWORD, void*, DWORD*) {
    return DBR_NOT_FOUND;
}
int32_t BuildComposite(const DataBaseImage*, DWORD, const DataBaseQuery*, DWORD, void*, DWORD*) {
    return DBR_NOT_FOUND;
}
int32_t BuildParameterSet(const DataBaseImage*, DWORD, const DataBaseQuery*, DWORD, void*,
                          DWORD*) {
    return DBR_NOT_FOUND;
}

} // namespace zel
