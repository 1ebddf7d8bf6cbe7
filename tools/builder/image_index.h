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

/* The search indexes of image_tables.def, each empty when the image has
** none (the option items' when category runs overlap). */
struct ImageIndexes {
#define IMAGE_INDEX(field, type, count, role, perLine) std::vector<type> field;
#include "engine/image_tables.def"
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
