/*
** image_codec.h - a database image as a flat byte string, so that the
** fuzzer can mutate whole images and seeds can be written from compiled
** descriptions.
**
** Every table of engine/image_tables.def (not the search indexes) in the
** list's order, little-endian.  A table that owns its count and the tables
** parallel to it go together: a u16 count, then element by element, each
** table's element in turn.  So the directory is a count, then key u16 and
** node u32 for each entry; a node is ref u32 then info u32; an element of
** a byte-record table (the parameter-set tables) is one whole record.
** Decoding stops at the end of the input (tables not reached are empty, a
** table cut short keeps what it got) and tells how many bytes it used.
*/
#ifndef ZELDB_FUZZ_IMAGE_CODEC_H
#define ZELDB_FUZZ_IMAGE_CODEC_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/builder/image_builder.h"

namespace zel {
namespace fuzz {

size_t DecodeImage(const uint8_t* data, size_t size, ImageBuilder* out);
/* An image whose tables each hold at most 65535 elements. */
std::string EncodeImage(const DataBaseImage& img);

} // namespace fuzz
} // namespace zel

#endif
