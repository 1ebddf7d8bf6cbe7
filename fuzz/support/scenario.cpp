/*
** scenario.cpp - see scenario.h.  The checks are the library's promises to
** a caller:
**   - nothing is written past cbBuf (guard bytes behind the buffer);
**   - DBR_MORE_DATA stores a size that the buffer given lacks and writes
**     nothing else; asking again with exactly that size does not answer
**     DBR_MORE_DATA again (a caller's retry loop ends);
**   - DBR_OK stores the bytes written, within cbBuf, and writes nothing past
**     them; an option list leaves the size word as it was;
**   - any other result leaves the size word alone and, where a value is read
**     in one piece (every key but option lists and composites), the buffer
**     too;
**   - every block is released and every printer opened by name is closed;
**   - a failed allocation surfaces as DBR_FAILED.
*/
#include "fuzz/support/scenario.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drv/drv.h"
#include "fuzz/support/fuzz_platform.h"

namespace zel {
namespace fuzz {

namespace {

const char16_t kPrinter[] = u"P";
const char16_t kUnknownPrinter[] = u"Q";
// The size word is preset to this, and a value still equal after the call counts as not written.
const DWORD kUnwritten = 0xDEADBEEFu;
// Fills the buffer and its guard before each call; Untouched looks for it.
const uint8_t kFill = 0xA5;
// Bytes behind cbBuf that catch writes past the buffer, up to this distance.
const size_t kGuard = 32;
// A DBR_MORE_DATA size above this (1 MiB) is not retried, which bounds the buffer the retry
// allocates.
const DWORD kMaxRetrySize = 1u << 20;

// Indexed by the family number, which ReadScenario keeps within 0 to 5.
const ZEL_ACCESS_FN kExports[6] = {ZEL_AccessRootDataBase, ZEL_AccessDrvDataBase,
                                   ZEL_AccessLMDataBase,   ZEL_AccessMntDataBase,
                                   ZEL_AccessPADataBase,   ZEL_AccessSMDataBase};

[[noreturn]] void Breach(const Scenario& s, int32_t rc, const char* what) {
    std::fprintf(stderr, "contract breach: %s (family %u key 0x%04X rc %d cbBuf %u flags 0x%02X)\n",
                 what, static_cast<unsigned>(s.family), static_cast<unsigned>(s.key & 0xFFFF), rc,
                 static_cast<unsigned>(s.cbBuf), static_cast<unsigned>(s.flags));
    std::abort();
}

// Counts every code from DBR_NO_PRINTER to DBR_NO_KEY by numeric value as valid.
bool ValidResult(int32_t rc) { return rc >= DBR_NO_PRINTER && rc <= DBR_NO_KEY; }

// The range is clipped to the buffer; an empty or reversed range counts as untouched.
bool Untouched(const std::vector<uint8_t>& buf, size_t from, size_t to) {
    for (size_t i = from; i < to && i < buf.size(); i++)
        if (buf[i] != kFill) return false;
    return true;
}

struct Outcome {
    int32_t rc;
    DWORD need;
};

/* One call with a buffer of cbBuf bytes (or none) and the checks. */
Outcome CheckedCall(const DataBaseImage* img, const Scenario& s, const DataBaseQuery& q,
                    DWORD cbBuf, bool noBuffer, int failK, uint8_t missing = 0) {
    // Only the low 16 bits of the key are checked against the family's range, but the call gets
    // the whole key.
    const bool inRange = (s.key & 0xFFFF) >= kFamilyRanges[s.family].first &&
                         (s.key & 0xFFFF) <= kFamilyRanges[s.family].last;
    // The route picks which success and failure rules apply below; keys outside Drv count as
    // ordinary.
    const DrvRoute route =
        s.family == FAMILY_DRV ? DrvRouteOf(static_cast<uint16_t>(s.key)) : DRV_ROUTE_ORDINARY;
    // With noBuffer the vector still exists, so the checks can confirm that nothing reached memory
    // the caller never gave.
    std::vector<uint8_t> buf(size_t{cbBuf} + kGuard, kFill);
    void* pBuf = noBuffer ? nullptr : buf.data();
    DWORD need = kUnwritten;
    const DataBaseQuery* pQuery = (missing & SCENARIO_NO_RECORD) ? nullptr : &q;
    DWORD* pcbNeeded = (missing & SCENARIO_NO_SIZE_WORD) ? nullptr : &need;
    // Armed only around the call and disarmed after it, so the checks and the retry allocate
    // normally; failK 0 arms nothing.
    FailAllocation(failK);
    const int failedBefore = FailedAllocations();
    const int32_t rc = img != nullptr
                           ? AccessDataBase(img, s.family, s.key, pQuery, cbBuf, pBuf, pcbNeeded)
                           : kExports[s.family](s.key, pQuery, cbBuf, pBuf, pcbNeeded);
    const bool allocationFailed = FailedAllocations() != failedBefore;
    FailAllocation(0);

    if (!ValidResult(rc)) Breach(s, rc, "not a result code");
    if (!Untouched(buf, cbBuf, buf.size())) Breach(s, rc, "written past cbBuf");
    if (noBuffer && !Untouched(buf, 0, buf.size())) Breach(s, rc, "written without a buffer");
    if (LiveBlocks() != 0) Breach(s, rc, "a block was not released");
    if (OpenHandles() != 0) Breach(s, rc, "a printer opened by name was not closed");
    if (allocationFailed && rc != DBR_FAILED) Breach(s, rc, "a failed allocation not DBR_FAILED");
    // This rule holds even when the record or the size word is missing, so it is checked first.
    if (!inRange && (rc != DBR_NOT_FOUND || need != kUnwritten || !Untouched(buf, 0, buf.size())))
        Breach(s, rc, "a key out of range was not refused untouched");
    // An in-range key missing its record or size word must fail before it allocates; such a call
    // skips the result rules.
    if (inRange && missing != 0) {
        if (rc != DBR_FAILED || need != kUnwritten || !Untouched(buf, 0, buf.size()) ||
            FailedAllocations() != failedBefore)
            Breach(s, rc, "no record or no size word, yet not DBR_FAILED untouched");
        return Outcome{rc, need};
    }

    switch (rc) {
    case DBR_MORE_DATA:
        if (need == kUnwritten) Breach(s, rc, "DBR_MORE_DATA without a size");
        // Without a buffer a need within cbBuf is allowed: cbBuf 100 with no buffer may answer
        // DBR_MORE_DATA with need 10.
        if (!noBuffer && need <= cbBuf) Breach(s, rc, "DBR_MORE_DATA for a buffer large enough");
        if (!Untouched(buf, 0, buf.size())) Breach(s, rc, "DBR_MORE_DATA wrote the buffer");
        break;
    case DBR_OK:
        if (route == DRV_ROUTE_OPTION_LIST) {
            if (need != kUnwritten) Breach(s, rc, "an option list wrote the size word");
        } else {
            if (need == kUnwritten || need > cbBuf) Breach(s, rc, "DBR_OK with no or a wrong size");
            // cbBuf 16 with need 10: bytes 10 to 15 must still hold kFill.
            if (!Untouched(buf, need, cbBuf)) Breach(s, rc, "written past the size stored");
        }
        break;
    default:
        if (need != kUnwritten) Breach(s, rc, "a failure wrote the size word");
        // Option lists and composites may have written part of the buffer before failing.
        if (route != DRV_ROUTE_OPTION_LIST && route != DRV_ROUTE_COMPOSITE &&
            !Untouched(buf, 0, buf.size()))
            Breach(s, rc, "a failure wrote the buffer");
        break;
    }
    return Outcome{rc, need};
}

} // namespace

Scenario ReadScenario(Reader& in) {
    Scenario s;
    // The modulo keeps the family a valid index into kExports and kFamilyRanges.
    s.family = static_cast<Family>(in.U8() % 6);
    s.key = in.U32();
    s.flags = in.U8();
    s.cbBuf = in.U16();
    s.failK = in.U8();
    // Without this, a scenario with the fail flag and k 0 would arm nothing, because
    // FailAllocation(0) disarms.
    if (s.failK == 0) s.failK = 1;
    for (uint32_t n = in.U8(); n > 0; n--) s.ints.push_back(static_cast<int32_t>(in.U32()));
    for (uint32_t n = in.U8(); n > 0; n--) {
        const uint8_t length = in.U8();
        // A NULL entry reads no bytes but still pushes an empty string, so strings and nullStrings
        // stay the same length, which RunScenario's indexing needs.
        s.nullStrings.push_back(length == 255);
        s.strings.push_back(length == 255 ? std::string() : in.Bytes(length));
    }
    for (uint32_t n = in.U8(); n > 0; n--) {
        // Bytes gives back fewer bytes than asked when the input ends first.
        std::string name = in.Bytes(in.U8());
        const std::string value = in.Bytes(in.U8());
        s.values.emplace_back(name, std::vector<uint8_t>(value.begin(), value.end()));
    }
    s.country = in.Bytes(in.U8());
    s.moreFlags = in.U8();
    return s;
}

// Writes the fields in ReadScenario's order; counts, lengths and cbBuf are cut to their field
// widths, so larger ones do not read back the same.
std::string WriteScenario(const Scenario& s) {
    std::string out;
    auto u8 = [&](uint32_t v) { out += static_cast<char>(v & 0xFF); };
    auto u32 = [&](uint32_t v) { u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24); };
    auto bytes = [&](const std::string& b) { u8(static_cast<uint32_t>(b.size())), out += b; };
    u8(s.family);
    u32(s.key);
    u8(s.flags);
    u8(s.cbBuf), u8(s.cbBuf >> 8);
    u8(static_cast<uint32_t>(s.failK));
    u8(static_cast<uint32_t>(s.ints.size()));
    for (int32_t v : s.ints) u32(static_cast<uint32_t>(v));
    u8(static_cast<uint32_t>(s.strings.size()));
    for (size_t i = 0; i < s.strings.size(); i++) {
        // When nullStrings is shorter than strings, the extra strings are written as ordinary
        // ones.
        if (i < s.nullStrings.size() && s.nullStrings[i])
            u8(255);
        else
            bytes(s.strings[i]);
    }
    u8(static_cast<uint32_t>(s.values.size()));
    for (const auto& v : s.values) {
        bytes(v.first);
        bytes(std::string(v.second.begin(), v.second.end()));
    }
    bytes(s.country);
    u8(s.moreFlags);
    return out;
}

void RunScenario(const DataBaseImage* img, const Scenario& s) {
    Reset();
    AddPrinter(kPrinter);
    for (const auto& v : s.values) SetPrinterValue(kPrinter, v.first, v.second);
    if (s.flags & SCENARIO_COUNTRY) SetCountryCode(s.country);

    std::vector<const char*> strings;
    // These point into s.strings, which outlives both calls.
    for (size_t i = 0; i < s.strings.size(); i++)
        strings.push_back(s.nullStrings[i] ? nullptr : s.strings[i].c_str());
    DataBaseQuery q = {};
    q.dwReserved = 0x1234;
    q.cIntParams = static_cast<DWORD>(s.ints.size());
    q.pIntParams = s.ints.empty() ? nullptr : s.ints.data();
    // The count grows while the array goes: 2 integers give cIntParams 62 with pIntParams null,
    // which is at least the 31 integers that keys.h says every key needs.
    if (s.flags & SCENARIO_INTS_WITHOUT_ARRAY) {
        q.cIntParams += 60;
        q.pIntParams = nullptr;
    }
    q.cStringParams = static_cast<DWORD>(strings.size());
    q.ppStringParams = strings.empty() ? nullptr : strings.data();
    if (s.flags & SCENARIO_STRINGS_WITHOUT_ARRAY) {
        q.cStringParams += 5;
        q.ppStringParams = nullptr;
    }
    // This handle stays allocated until the Reset at the end of the run.
    if (s.flags & SCENARIO_CALLER_HANDLE) q.hPrinter = CallerHandle(kPrinter);
    if (s.flags & SCENARIO_NAMED_PRINTER)
        q.pPrinterName = reinterpret_cast<const ZEL_WCHAR*>(
            (s.flags & SCENARIO_UNKNOWN_NAME) ? kUnknownPrinter : kPrinter);
    // A copy for the byte-wise comparison after the first call.
    const DataBaseQuery before = q;

    const bool fail = (s.flags & SCENARIO_FAIL_ALLOCATION) != 0;
    const Outcome first = CheckedCall(img, s, q, s.cbBuf, (s.flags & SCENARIO_NO_BUFFER) != 0,
                                      fail ? s.failK : 0, s.moreFlags & 3);
    if (std::memcmp(&before, &q, sizeof q) != 0) Breach(s, first.rc, "the record was changed");

    /* A caller's retry loop: exactly the size asked for must do. */
    if (first.rc == DBR_MORE_DATA && first.need <= kMaxRetrySize && (s.moreFlags & 3) == 0) {
        const Outcome again = CheckedCall(img, s, q, first.need, false, 0);
        if (again.rc == DBR_MORE_DATA)
            Breach(s, again.rc, "DBR_MORE_DATA again for the size asked");
        const bool list = s.family == FAMILY_DRV &&
                          DrvRouteOf(static_cast<uint16_t>(s.key)) == DRV_ROUTE_OPTION_LIST;
        // An option list leaves the size word unwritten, so there is no size to compare.
        if (again.rc == DBR_OK && !list && again.need != first.need)
            Breach(s, again.rc, "DBR_OK with another size than asked");
    }
    // Frees the caller handle and aborts if anything leaked.
    Reset();
}

} // namespace fuzz
} // namespace zel
