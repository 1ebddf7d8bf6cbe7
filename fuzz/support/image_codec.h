/*
** image_codec.h - a database image as a flat byte string, so that the
** fuzzer can mutate whole images and seeds can be written from compiled
** descriptions.
**
** Every table in the order of DataBaseImage, each as a u16 element count
** followed by its elements, little-endian:
**   nodes (ref u32, info u32), directory (key u16, node u32), composites
**   (key u16, part count u16, first part u32), composite parts (u32), option
**   lists (category u16, item count u16, first item u32), option items (id
**   u16, value u32), Int32Pool (i32), Int16Pool (u16), BytePool (u8),
**   StringPool (u8), then the parameter-set tables as whole records:
**   selectors (18 bytes), parts A (48), B (40), C (36), D (48).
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
