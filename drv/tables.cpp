/*
** tables.cpp - the Drv family's extra tables looked up: a category of the
** option lists, a composite's row and its parts, the parameter set's part
** tables.  The handlers and the tools find them here and nowhere else.
*/
#include "drv/drv.h"

namespace zel {

// Finds the Drv family's extra tables in the image by linear search, each lookup reporting success
// as a bool with its result in an out-parameter. OptionTablesPresent and CompositeTablesPresent
// gate FindOptionCategory and FindCompositeRow: if any array they need is null, nothing is scanned
// and false is returned. Those finders write *pEntry only on a match, and that is the first entry
// that matches. ParameterSetParts describes four part tables laid end to end in one output record.
bool OptionTablesPresent(const DataBaseImage* img) {
    return img->optionCategories != nullptr && img->optionItemCounts != nullptr &&
           img->optionFirstItems != nullptr && img->optionItemIds != nullptr &&
           img->optionItemValues != nullptr;
}

bool FindOptionCategory(const DataBaseImage* img, uint16_t category, uint32_t* pEntry) {
    // Missing tables make any category report as not found, even one the image holds.
    if (!OptionTablesPresent(img)) return false;
    for (uint32_t e = 0; e < img->optionListCount; e++) {
        if (img->optionCategories[e] == category) {
            *pEntry = e;
            return true;
        }
    }
    return false;
}

bool CompositeTablesPresent(const DataBaseImage* img) {
    return img->nodes != nullptr && img->compositeKeys != nullptr &&
           img->compositePartCounts != nullptr && img->compositeFirstParts != nullptr &&
           img->compositeParts != nullptr;
}

bool FindCompositeRow(const DataBaseImage* img, uint16_t key, uint32_t* pEntry) {
    if (!CompositeTablesPresent(img)) return false;
    for (uint32_t entry = 0; entry < img->compositeCount; entry++) {
        if (img->compositeKeys[entry] == key) {
            *pEntry = entry;
            return true;
        }
    }
    return false;
}

// There is no presence check here, so the entry is expected to come from FindCompositeRow.
bool CompositePartNode(const DataBaseImage* img, uint32_t entry, uint32_t l, uint32_t* pNode) {
    const uint32_t first = img->compositeFirstParts[entry];
    // The bound is written as a subtraction so first + l cannot overflow; with first 10 and a part
    // count of 12, only l 0 and 1 pass.
    if (first >= img->compositePartCount || l >= img->compositePartCount - first) return false;
    *pNode = img->compositeParts[first + l];
    return true;
}

bool ParameterSetParts(const DataBaseImage* img, ParameterSetPart parts[PARAMETER_SET_PARTS]) {
    // Each offset adds the previous part's size, so B starts right where A ends, C after B, and D
    // after C.
    enum {
        OFFSET_A = 0,
        OFFSET_B = OFFSET_A + PARAMETER_SET_PART_A_SIZE,
        OFFSET_C = OFFSET_B + PARAMETER_SET_PART_B_SIZE,
        OFFSET_D = OFFSET_C + PARAMETER_SET_PART_C_SIZE
    };
    parts[0] = {img->parameterSetPartA, img->parameterSetPartACount, PARAMETER_SET_PART_A_SIZE,
                OFFSET_A};
    parts[1] = {img->parameterSetPartB, img->parameterSetPartBCount, PARAMETER_SET_PART_B_SIZE,
                OFFSET_B};
    parts[2] = {img->parameterSetPartC, img->parameterSetPartCCount, PARAMETER_SET_PART_C_SIZE,
                OFFSET_C};
    parts[3] = {img->parameterSetPartD, img->parameterSetPartDCount, PARAMETER_SET_PART_D_SIZE,
                OFFSET_D};
    // parts is filled even when false is returned, so a caller must not use it then.
    for (uint32_t p = 0; p < PARAMETER_SET_PARTS; p++)
        if (parts[p].records == nullptr) return false;
    return true;
}

} // namespace zel
