/*
** routes.cpp - which Drv handler answers a key, read from the library's own
** routing (DrvRouteOf and the option-list rows of drv/routes.cpp), so the
** tool can never disagree with the library about a route.
*/
#include "tools/cli/shared/cli.h"

namespace zel::cli {

using namespace zel;

Route RouteOf(int family, uint16_t key) {
    if (family != FAMILY_DRV) return ROUTE_ORDINARY;
    switch (DrvRouteOf(key)) {
    case DRV_ROUTE_OPTION_LIST: return ROUTE_OPTION_LIST;
    case DRV_ROUTE_COMPOSITE: return ROUTE_COMPOSITE;
    case DRV_ROUTE_PARAMETER_SET: return ROUTE_PARAMETER_SET;
    case DRV_ROUTE_ORDINARY: break;
    }
    return ROUTE_ORDINARY;
}

const OptionListRow* OptionListRowOf(uint16_t key) { return FindOptionListRow(key); }

std::vector<uint16_t> PerItemKeys(const OptionListRow& row) {
    std::vector<uint16_t> keys;
    for (uint16_t k : row.itemKeys)
        if (k != 0) keys.push_back(k);
    return keys;
}

} // namespace zel::cli
