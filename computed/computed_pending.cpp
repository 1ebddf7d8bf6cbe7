/*
** computed_pending.cpp - placeholder until the builders exist: no computed
** kind is known yet.
*/
#include "computed/computed.h"

namespace zel {

int32_t BuildComputedValue(uint16_t, const DataBaseQuery*, DWORD, void*, DWORD*) {
    return DBR_NOT_FOUND;
}

} // namespace zel
