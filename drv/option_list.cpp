/*
** option_list.cpp - BuildOptionList, the library's instance of the
** option-list handler of option_list_walk.h (keys 0x100C to 0x1017 but
** 0x1015).  Its tracer observes nothing and lets the categories' indexes be
** searched; the keys the handler reads are resolved by ResolveKey and
** evaluated by EvaluateNode.
*/
#include "drv/option_list_walk.h"

namespace zel {

namespace {

struct NoTrace {
    static constexpr bool kSearchIndexes = true;
    void Directory(uint16_t, int32_t, uint32_t) {}
    void Category(uint16_t, int32_t, uint32_t) {}
    void Items(const uint8_t*, uint32_t) {}
    void CategoryValue(uint32_t, int32_t, uint32_t) {}
    void ItemKey(uint32_t, uint16_t, const DataBaseQuery*) {}
    void ItemValue(int32_t, int32_t, uint32_t) {}
    void ReferenceList(int32_t, const uint8_t*, uint32_t) {}
    void Membership(uint32_t, int32_t, uint32_t) {}
    void DefaultEntry(int32_t, uint32_t, uint32_t) {}
    void OptionStep(OptionListStep) {}
};

} // namespace

int32_t BuildOptionList(const DataBaseImage* img, DWORD dwKey, const DataBaseQuery* pQuery,
                        DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
    NoTrace trace;
    return OptionListSteps(img, dwKey, pQuery, cbBuf, pBuf, pcbNeeded, trace);
}

} // namespace zel
