/*
** drv_support.h - query records and caller buffers for the Drv tests.
**
** Query owns its integer parameters and keeps the record pointing at them
** (also when copied).  Buffer is pre-filled with kFill so that the bytes a
** call leaves alone show; it reads little-endian words and option-record
** fields without caring about alignment.  ExpectRecords compares whole
** option records field by field.
*/
#ifndef ZELDB_TESTS_DRV_SUPPORT_H
#define ZELDB_TESTS_DRV_SUPPORT_H

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "zeldb/zeldb.h"

namespace zel {

const uint8_t kFill = 0xAB;
const uint32_t kFillWord = 0xABABABABu;
const DWORD kOldSize = 0x5A5A5A5Au;

/* `count` integer parameters, all 0 but those set. */
struct Query {
    std::vector<int32_t> ints;
    DataBaseQuery q{};
    explicit Query(size_t count, std::initializer_list<std::pair<uint32_t, int32_t>> set = {})
        : ints(count, 0) {
        for (const auto& s : set) ints.at(s.first) = s.second;
        q.cIntParams = static_cast<DWORD>(ints.size());
        q.pIntParams = ints.empty() ? nullptr : ints.data();
    }
    Query(const Query& other) : ints(other.ints), q(other.q) {
        q.pIntParams = ints.empty() ? nullptr : ints.data();
    }
    Query& operator=(const Query&) = delete;
};

struct Buffer {
    std::vector<uint8_t> bytes;
    explicit Buffer(size_t size) : bytes(size, kFill) {}
    void* data() { return bytes.data(); }
    DWORD size() const { return static_cast<DWORD>(bytes.size()); }
    uint32_t Word(size_t w) const {
        const uint8_t* p = bytes.data() + 4 * w;
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
               static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    uint32_t Field(size_t record, size_t field) const { return Word(5 * record + field); }
};

inline uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

/* Every field of the first R option records in buf. */
template <size_t R>
void ExpectRecords(const uint32_t (&expected)[R][5], const Buffer& buf) {
    for (size_t r = 0; r < R; r++)
        for (size_t f = 0; f < 5; f++) EXPECT_EQ(expected[r][f], buf.Field(r, f)) << r << "," << f;
}

} // namespace zel

#endif
