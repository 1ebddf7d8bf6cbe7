/*
** image_codec.cpp - see image_codec.h.  Both directions walk the tables of
** engine/image_tables.def in order, so a table added there is coded without
** a change here.
*/
#include "fuzz/support/image_codec.h"

#include "fuzz/support/scenario.h"

namespace zel {
namespace fuzz {

namespace {

struct Writer {
    std::string out;
    void U8(uint32_t v) { out += static_cast<char>(v & 0xFF); }
    void U16(uint32_t v) { U8(v), U8(v >> 8); }
    void U32(uint32_t v) { U16(v), U16(v >> 16); }
};

/* One element of each type, little-endian: a node as ref then info. */
void Put(Writer& w, Node n) { w.U32(n.ref), w.U32(n.info); }
void Put(Writer& w, uint32_t v) { w.U32(v); }
void Put(Writer& w, int32_t v) { w.U32(static_cast<uint32_t>(v)); }
void Put(Writer& w, uint16_t v) { w.U16(v); }
void Put(Writer& w, uint8_t v) { w.U8(v); }
void Put(Writer& w, char v) { w.U8(static_cast<uint8_t>(v)); }

void Get(Reader& in, Node* n) {
    n->ref = in.U32();
    n->info = in.U32();
}
void Get(Reader& in, uint32_t* v) { *v = in.U32(); }
void Get(Reader& in, int32_t* v) { *v = static_cast<int32_t>(in.U32()); }
void Get(Reader& in, uint16_t* v) { *v = in.U16(); }
void Get(Reader& in, uint8_t* v) { *v = in.U8(); }
void Get(Reader& in, char* v) { *v = static_cast<char>(in.U8()); }

/* A table of the list, as the codec sees it: whether it owns its count,
** the size of its records, and how to write or read its element i (one
** record of a byte-record table). */
struct Column {
    bool ownsCount;
    uint32_t recordSize;
    uint32_t (*count)(const DataBaseImage& img);
    void (*write)(Writer& w, const DataBaseImage& img, uint32_t i);
    void (*read)(Reader& in, ImageBuilder* b);
};

const Column kColumns[] = {
#define IMAGE_TABLE(field, type, count, role, recordSize, perLine, hex)   \
    {role == OWN_COUNT, recordSize,                                       \
     [](const DataBaseImage& img) { return img.field ? img.count : 0u; }, \
     [](Writer& w, const DataBaseImage& img, uint32_t i) {                \
         for (uint32_t k = 0; k < (recordSize); k++)                      \
             Put(w, img.field[size_t{i} * (recordSize) + k]);             \
     },                                                                   \
     [](Reader& in, ImageBuilder* b) {                                    \
         for (uint32_t k = 0; k < (recordSize); k++) {                    \
             type v;                                                      \
             Get(in, &v);                                                 \
             b->field.push_back(v);                                       \
         }                                                                \
     }},
#include "engine/image_tables.def"
};
const size_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

/* The end of the group of columns that starts at first: the table that
** owns a count and the tables parallel to it. */
size_t GroupEnd(size_t first) {
    size_t end = first + 1;
    while (end < kColumnCount && !kColumns[end].ownsCount) end++;
    return end;
}

} // namespace

size_t DecodeImage(const uint8_t* data, size_t size, ImageBuilder* b) {
    Reader in(data, size);
    for (size_t g = 0; g < kColumnCount; g = GroupEnd(g)) {
        const uint32_t record = kColumns[g].recordSize;
        for (uint32_t n = in.U16(); n > 0 && in.pos + record <= in.size; n--)
            for (size_t c = g; c < GroupEnd(g); c++) kColumns[c].read(in, b);
    }
    return in.pos < size ? in.pos : size;
}

std::string EncodeImage(const DataBaseImage& img) {
    Writer w;
    for (size_t g = 0; g < kColumnCount; g = GroupEnd(g)) {
        const uint32_t n = kColumns[g].count(img);
        w.U16(n);
        for (uint32_t i = 0; i < n; i++)
            for (size_t c = g; c < GroupEnd(g); c++) kColumns[c].write(w, img, i);
    }
    return w.out;
}

} // namespace fuzz
} // namespace zel
