/*
** image_index.h - the optional search indexes of a database image: worked
** out from its tables, attached to an image, and verified against them.
**
** An index lists positions sorted by value and, among equal values, by
** position (engine/image.h).  Blocks of guards or cases are indexed when
** they hold at least kMinIndexedMembers members: below that a scan is as
** quick as a search.
*/
#ifndef ZELDB_TOOLS_IMAGE_INDEX_H
#define ZELDB_TOOLS_IMAGE_INDEX_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/image.h"

namespace zel {

enum { kMinIndexedMembers = LIST_INDEX_MIN_MEMBERS };

struct ImageIndexes {
    std::vector<uint32_t> directoryOrder;
    std::vector<uint32_t> parameterSetOrder;
    std::vector<uint16_t> optionItemOrder; /* empty when category runs overlap */
    std::vector<uint32_t> listStarts, listFirsts;
    std::vector<uint16_t> listLengths, listEntries;
};

/* The indexes of an image's tables (whatever indexes the image holds is
** ignored). */
ImageIndexes ComputeIndexes(const DataBaseImage& img);

/* Points the image's index fields at the vectors (null for an empty one). */
void AttachIndexes(const ImageIndexes& ix, DataBaseImage* img);

/* An empty text when every index the image holds agrees with its tables
** (an absent index always does); otherwise what disagrees. */
std::string CheckIndexes(const DataBaseImage& img);

} // namespace zel

#endif
