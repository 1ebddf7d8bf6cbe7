/*
** size_loop.h - a value asked of the library as a caller asks it: the size
** first, then the value with that much room.
**
** A value may grow between the two calls (a clock-set command, a printer's
** data), so a second DBR_MORE_DATA is asked again with the new size; the
** loop is bounded all the same (SIZE_LOOP_MAX_CALLS calls), and a size
** beyond SIZE_LOOP_MAX_BYTES, or one the library did not write, is never
** allocated: the answer stays DBR_MORE_DATA with the size reported.
*/
#ifndef ZELDB_TOOLS_COMMON_SIZE_LOOP_H
#define ZELDB_TOOLS_COMMON_SIZE_LOOP_H

#include <stdint.h>

#include <algorithm>
#include <vector>

#include "zeldb/zeldb.h"

namespace zel {

enum : DWORD {
    SIZE_LOOP_UNWRITTEN = 0xFFFFFFFFu, /* the size word before a call */
    SIZE_LOOP_MAX_CALLS = 4,           /* the size call and three value calls */
    SIZE_LOOP_MAX_BYTES = 64u << 20    /* no value the tools show is larger */
};

/* What the loop got: the last call's result and size word (sizeWritten:
** the call wrote it), the value's bytes on DBR_OK, and how many calls. */
struct SizedValue {
    int32_t rc = DBR_FAILED;
    DWORD size = SIZE_LOOP_UNWRITTEN;
    bool sizeWritten = false;
    std::vector<uint8_t> bytes;
    uint32_t calls = 0;
};

/* The length of a value that a call wrote into room bytes: its size word,
** or, for a handler that leaves the word as it was (the option lists), the
** room when it was the size asked for, else the size a call without a
** buffer reports. */
template <class Call>
DWORD WrittenLength(const Call& call, DWORD size, DWORD room, bool roomIsSize) {
    if (size == SIZE_LOOP_UNWRITTEN && !roomIsSize) {
        DWORD probe = SIZE_LOOP_UNWRITTEN;
        size = call(0, nullptr, &probe) == DBR_MORE_DATA ? probe : 0;
    }
    return std::min(size, room);
}

/* call(cbBuf, pBuf, pcbNeeded) is one call of the library.  With a buffer
** of `buffer` bytes (>= 0) it is asked once, as given; with -1 the size is
** asked first, then the value with room for it. */
template <class Call>
SizedValue AskSized(const Call& call, int64_t buffer) {
    SizedValue v;
    DWORD size = SIZE_LOOP_UNWRITTEN, room = 0;
    std::vector<uint8_t> buf;
    if (buffer >= 0) {
        room = static_cast<DWORD>(buffer);
        buf.assign(static_cast<size_t>(room) + 1, 0);
        v.rc = call(room, buf.data(), &size);
        v.calls = 1;
    } else {
        v.rc = call(0, nullptr, &size);
        v.calls = 1;
        while (v.rc == DBR_MORE_DATA && size != SIZE_LOOP_UNWRITTEN &&
               size <= SIZE_LOOP_MAX_BYTES && v.calls < SIZE_LOOP_MAX_CALLS) {
            room = size;
            buf.assign(static_cast<size_t>(room) + 1, 0);
            size = SIZE_LOOP_UNWRITTEN;
            v.rc = call(room, buf.data(), &size);
            v.calls++;
        }
    }
    v.sizeWritten = size != SIZE_LOOP_UNWRITTEN;
    v.size = size;
    if (v.rc == DBR_OK)
        v.bytes.assign(buf.begin(), buf.begin() + WrittenLength(call, size, room, buffer < 0));
    return v;
}

} // namespace zel

#endif /* ZELDB_TOOLS_COMMON_SIZE_LOOP_H */
