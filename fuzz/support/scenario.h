/*
** scenario.h - one call as the fuzz input describes it, and the checks that
** every call must pass.
**
** Layout of one scenario in the input (little-endian; a short input reads
** as zeros, so every byte string is a scenario):
**
**   u8  family (taken modulo 6: Root, Drv, LM, Mnt, PA, SM)
**   u32 dwKey
**   u8  flags  1 no buffer            2 the record names printer "P"
**              4 the caller's handle of "P"   8 a country code is set
**             16 fail an allocation  32 an integer count without an array
**             64 a string count without an array   128 the name is "Q" (none)
**   u16 cbBuf
**   u8  k      the allocation that fails (with flag 16; 0 counts as 1)
**   u8  n, then n i32 integer parameters
**   u8  n, then n strings: u8 length (255: a NULL entry), the bytes
**   u8  n, then n printer-data values of "P": u8 name length, the name,
**       u8 value length, the bytes
**   u8  length, then the country code's text
**   u8  more flags  1 no record (pQuery NULL)   2 no size word (pcbNeeded NULL)
*/
#ifndef ZELDB_FUZZ_SCENARIO_H
#define ZELDB_FUZZ_SCENARIO_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "api/query.h"

namespace zel {
namespace fuzz {

/* Reads the input front to back; past its end every read gives 0. */
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t pos = 0;
    Reader(const uint8_t* d, size_t n) : data(d), size(n) {}
    bool AtEnd() const { return pos >= size; }
    uint8_t U8() { return pos < size ? data[pos++] : 0; }
    /* Little-endian, the low byte read first: the operands of | are not
    ** sequenced, so each byte is read in a statement of its own. */
    uint16_t U16() {
        const uint16_t lo = U8();
        return static_cast<uint16_t>(lo | U8() << 8);
    }
    uint32_t U32() {
        const uint32_t lo = U16();
        return lo | static_cast<uint32_t>(U16()) << 16;
    }
    std::string Bytes(size_t n) {
        std::string s;
        while (n-- > 0 && pos < size) s += static_cast<char>(data[pos++]);
        return s;
    }
};

enum ScenarioFlags : uint8_t {
    SCENARIO_NO_BUFFER = 1,
    SCENARIO_NAMED_PRINTER = 2,
    SCENARIO_CALLER_HANDLE = 4,
    SCENARIO_COUNTRY = 8,
    SCENARIO_FAIL_ALLOCATION = 16,
    SCENARIO_INTS_WITHOUT_ARRAY = 32,
    SCENARIO_STRINGS_WITHOUT_ARRAY = 64,
    SCENARIO_UNKNOWN_NAME = 128
};

struct Scenario {
    Family family = FAMILY_ROOT;
    uint32_t key = 0;
    uint8_t flags = 0;
    uint32_t cbBuf = 0;
    int failK = 0;
    std::vector<int32_t> ints;
    std::vector<std::string> strings;
    std::vector<bool> nullStrings;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> values;
    std::string country;
    uint8_t moreFlags = 0;
};

enum ScenarioMoreFlags : uint8_t { SCENARIO_NO_RECORD = 1, SCENARIO_NO_SIZE_WORD = 2 };

Scenario ReadScenario(Reader& in);
/* The input bytes that ReadScenario reads back as s (for seeds). */
std::string WriteScenario(const Scenario& s);

/* Sets up the platform for the scenario, makes the call (on img through
** AccessDataBase, or with img null through the exported function of the
** family) and checks the contract; aborts with a message on a breach.  The
** platform is reset before and after. */
void RunScenario(const DataBaseImage* img, const Scenario& s);

} // namespace fuzz
} // namespace zel

#endif
