/*
** no_trace.h - the Drv handlers' hooks, every one empty, on top of the
** evaluator's: what the library's dispatcher and handlers are instantiated
** with.  Each hook is written here once; a recording tracer derives from the
** entry sequence's AccessNoTrace (api/access_walk.h) and hides the hooks it
** records.
*/
#ifndef ZELDB_DRV_NO_TRACE_H
#define ZELDB_DRV_NO_TRACE_H

#include "drv/drv.h"
#include "drv/option_list_walk.h" /* OptionListStep */
#include "engine/evaluate_walk.h"

namespace zel {

struct DrvNoTrace : EvaluateNoTrace {
    /* the option lists (option_list_walk.h) */
    void OptionStep(OptionListStep) {}
    void Category(uint16_t, int32_t, uint32_t) {}
    void Items(const uint8_t*, uint32_t) {}
    void CategoryValue(uint32_t, int32_t, uint32_t) {}
    void ItemKey(uint32_t, uint16_t, const DataBaseQuery*) {}
    void ItemValue(int32_t, int32_t, uint32_t) {}
    void ReferenceList(int32_t, const uint8_t*, uint32_t) {}
    void Membership(uint32_t, int32_t, uint32_t) {}
    void DefaultEntry(int32_t, uint32_t, uint32_t) {}
    /* the composites (composite_walk.h) */
    void CompositeRow(int32_t, uint32_t, uint32_t) {}
    void Part(uint32_t, uint32_t) {}
    void PartLeaf(uint32_t, int32_t, const LeafNode&) {}
    void PartSize(uint32_t, int32_t, DWORD) {}
    void PartBytes(uint32_t, int32_t, const uint8_t*, DWORD) {}
    /* the parameter set (parameter_set_walk.h) */
    void SelectorParam(uint32_t, bool, int32_t) {}
    void SelectorMatch(uint32_t, uint32_t, const uint8_t*) {}
};

} // namespace zel

#endif /* ZELDB_DRV_NO_TRACE_H */
