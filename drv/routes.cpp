/*
** routes.cpp - the fixed routing of Drv keys: which keys go to a special
** handler, and how each option-list key builds its list.  The image holds no
** routing table; these constants are the only one, shared by the handlers
** and the tools.
*/
#include "drv/drv.h"

namespace zel {

namespace {

const OptionListRow kRows[] = {
    {0x100C, 0, 4, 4, {0, 0x500C, 0x500B}, 0, 0x5003, true},
    {0x100D, 4, 4, 4, {0, 0x500C, 0x500B}, 0, 0x5003, true},
    {0x100E, 0, 5, OPTION_LIST_NO_PARAM, {0, 0, 0}, 0, 0x5004, true},
    {0x100F, 5, 5, OPTION_LIST_NO_PARAM, {0, 0, 0}, 0, 0x5004, true},
    {0x1010, 0, 28, 28, {0, 0x500E, 0}, 0, 0, false},
    {0x1011, 0, 28, 28, {0, 0x500E, 0}, OPTION_LIST_REFERENCE_KEY, 0, false},
    {0x1012, 0, 7, OPTION_LIST_NO_PARAM, {0, 0, 0}, 0, 0x5002, true},
    {0x1013, 7, 7, OPTION_LIST_NO_PARAM, {0, 0, 0}, 0, 0x5002, true},
    {0x1014, 0, 0, OPTION_LIST_NO_PARAM, {0, 0, 0}, 0, 0x500D, true},
    {0x1016, 0, 0, 8, {0x5006, 0x5007, 0}, 0, 0x5005, false},
    {0x1017, 0, 0, OPTION_LIST_NO_PARAM, {0, 0, 0}, 0, 0x5005, false},
};

} // namespace

DrvRoute DrvRouteOf(uint16_t key) {
    if (key >= 0x100C && key <= 0x1017 && key != 0x1015) return DRV_ROUTE_OPTION_LIST;
    if (key >= 0x1018 && key <= 0x101D) return DRV_ROUTE_COMPOSITE;
    if (key == 0x101E) return DRV_ROUTE_PARAMETER_SET;
    return DRV_ROUTE_ORDINARY;
}

const OptionListRow* FindOptionListRow(uint16_t key) {
    for (const OptionListRow& row : kRows)
        if (row.key == key) return &row;
    return nullptr;
}

uint32_t OptionListValueLimit(uint16_t key, bool* pDefaultEntry) {
    *pDefaultEntry = false;
    for (const OptionListRow& row : kRows) {
        for (uint16_t k : row.itemKeys)
            if (k != 0 && k == key) return OPTION_ITEM_VALUE_SIZE;
        if (row.defaultKey != 0 && row.defaultKey == key) {
            *pDefaultEntry = true;
            return OPTION_DEFAULT_ENTRY_SIZE;
        }
    }
    return 0;
}

const OptionListRow* OptionListRows(uint32_t* count) {
    *count = static_cast<uint32_t>(sizeof kRows / sizeof kRows[0]);
    return kRows;
}

} // namespace zel
