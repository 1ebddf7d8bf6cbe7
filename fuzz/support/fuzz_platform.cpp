/*
** fuzz_platform.cpp - see fuzz_platform.h.  Test code: one plain global
** state, cleared by Reset().
*/
#include "fuzz/support/fuzz_platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

namespace zel {
namespace fuzz {

namespace {

// Result codes of PlatformGetPrinterData; 0 means success, and kErrorMoreData comes back only
// after the needed size has been stored.
const uint32_t kErrorFileNotFound = 2, kErrorInvalidHandle = 6, kErrorMoreData = 234;

struct Printer {
    std::u16string name;
    std::map<std::u16string, std::vector<uint8_t>> values;
};

// Reset assigns a default-constructed State, so each initializer below is also the state after a
// reset.
struct State {
    std::vector<Printer> printers;
    // Handles from PlatformOpenPrinter, which the call must close. The handles in the next map
    // come from CallerHandle and are freed only by Reset. Both map to an index into printers, and
    // printers only grows between resets.
    std::map<void*, size_t> openHandles;   /* handle -> printer index */
    std::map<void*, size_t> callerHandles; /* handle -> printer index */
    // Addresses handed out by PlatformAlloc and not yet freed; LiveBlocks reports the count.
    std::set<void*> blocks;
    // Kept apart from country so that an empty text still counts as a set country code.
    bool hasCountry = false;
    std::string country;
    PlatformTime clock = {2024, 5, 13, 9, 5, 7};
    // Counts down once per PlatformAlloc. The field after it counts refused allocations, and
    // callers compare it before and after a call.
    int failAllocation = 0;
    int failed = 0;
};

// Created on first use and never deleted.
State& S() {
    static State* state = new State;
    return *state;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "fuzz platform: %s\n", what);
    std::abort();
}

// Accepts either kind of handle, trying those opened by name first; an unknown handle gives null,
// which PlatformGetPrinterData answers with kErrorInvalidHandle.
const Printer* PrinterOf(HANDLE h) {
    State& s = S();
    auto open = s.openHandles.find(h);
    if (open != s.openHandles.end()) return &s.printers[open->second];
    auto caller = s.callerHandles.find(h);
    return caller != s.callerHandles.end() ? &s.printers[caller->second] : nullptr;
}

} // namespace

void Reset() {
    State& s = S();
    // The leak checks run before anything is cleared; caller handles are freed here because
    // nothing else releases them.
    if (!s.blocks.empty()) Fail("a block was not released");
    if (!s.openHandles.empty()) Fail("a printer opened by name was not closed");
    for (auto& h : s.callerHandles) std::free(h.first);
    s = State();
}

void AddPrinter(const std::u16string& name) {
    Printer p;
    p.name = name;
    S().printers.push_back(p);
}

void SetPrinterValue(const std::u16string& printer, const std::string& valueName,
                     const std::vector<uint8_t>& bytes) {
    // Only the first printer with that name gets the value; with no match the value is silently
    // dropped.
    for (Printer& p : S().printers) {
        if (p.name == printer) {
            std::u16string wide;
            // Each byte becomes one UTF-16 unit unchanged, so bytes above 0x7F land on U+0080 to
            // U+00FF.
            for (unsigned char c : valueName) wide += static_cast<char16_t>(c);
            p.values.emplace(wide, bytes); /* the first of two equal names wins */
            return;
        }
    }
}

HANDLE CallerHandle(const std::u16string& name) {
    State& s = S();
    for (size_t i = 0; i < s.printers.size(); i++) {
        if (s.printers[i].name == name) {
            // The one-byte block is never read; its address only serves as a unique key.
            void* h = std::malloc(1);
            s.callerHandles[h] = i;
            return h;
        }
    }
    return nullptr;
}

void SetCountryCode(const std::string& text) {
    S().hasCountry = true;
    S().country = text;
}

void SetClock(const PlatformTime& time) { S().clock = time; }

void FailAllocation(int k) { S().failAllocation = k; }
int FailedAllocations() { return S().failed; }
int LiveBlocks() { return static_cast<int>(S().blocks.size()); }
int OpenHandles() { return static_cast<int>(S().openHandles.size()); }

} // namespace fuzz

using fuzz::S;

bool PlatformOpenPrinter(const ZEL_WCHAR* pName, HANDLE* phPrinter) {
    if (pName == nullptr) return false;
    // The name is read up to its zero terminator and compared exactly.
    const std::u16string name(reinterpret_cast<const char16_t*>(pName));
    fuzz::State& s = S();
    for (size_t i = 0; i < s.printers.size(); i++) {
        if (s.printers[i].name == name) {
            void* h = std::malloc(1);
            s.openHandles[h] = i;
            *phPrinter = h;
            return true;
        }
    }
    // An unknown name leaves *phPrinter as it was.
    return false;
}

void PlatformClosePrinter(HANDLE hPrinter) {
    // erase finds no entry for a caller handle either, so closing one aborts just like closing an
    // unknown handle.
    if (S().openHandles.erase(hPrinter) != 1) fuzz::Fail("closed a handle not opened by name");
    std::free(hPrinter);
}

uint32_t PlatformGetPrinterData(HANDLE hPrinter, const ZEL_WCHAR* pName, void* pValue,
                                uint32_t cbValue, uint32_t* pcbNeeded) {
    const fuzz::Printer* p = fuzz::PrinterOf(hPrinter);
    if (p == nullptr) return fuzz::kErrorInvalidHandle;
    if (pName == nullptr) return fuzz::kErrorFileNotFound;
    auto value = p->values.find(reinterpret_cast<const char16_t*>(pName));
    if (value == p->values.end()) return fuzz::kErrorFileNotFound;
    const std::vector<uint8_t>& bytes = value->second;
    // The size is stored before the capacity check, so it reaches the caller on kErrorMoreData
    // too: a 6-byte value with cbValue 4 stores 6, returns kErrorMoreData and copies nothing.
    if (pcbNeeded != nullptr) *pcbNeeded = static_cast<uint32_t>(bytes.size());
    if (bytes.size() > cbValue) return fuzz::kErrorMoreData;
    // An empty value copies nothing, so then a null pValue is accepted.
    if (!bytes.empty()) std::memcpy(pValue, bytes.data(), bytes.size());
    return 0;
}

// The length counts the terminator: a 2-byte text gives 3. cchBuf 0 only asks for that length; a
// missing code, a null buffer or a too-small buffer gives 0.
int PlatformGetCountryCode(char* pBuf, int cchBuf) {
    fuzz::State& s = S();
    if (!s.hasCountry) return 0;
    const int length = static_cast<int>(s.country.size()) + 1;
    if (cchBuf == 0) return length;
    if (pBuf == nullptr || cchBuf < length) return 0;
    std::memcpy(pBuf, s.country.c_str(), static_cast<size_t>(length));
    return length;
}

void PlatformGetLocalTime(PlatformTime* pTime) { *pTime = S().clock; }

void* PlatformAlloc(size_t cb) {
    fuzz::State& s = S();
    // FailAllocation(2): the first call counts down to 1 and succeeds, the second reaches 0 and
    // returns null, and later calls succeed because 0 disarms. A negative count never fails.
    if (s.failAllocation > 0 && --s.failAllocation == 0) {
        s.failed++;
        return nullptr;
    }
    // A zero-byte request still gets a distinct address, so it can be tracked and freed.
    void* p = std::malloc(cb == 0 ? 1 : cb);
    if (p == nullptr) fuzz::Fail("out of memory");
    std::memset(p, 0xCD, cb); /* a fixed block is not cleared */
    s.blocks.insert(p);
    return p;
}

void PlatformFree(void* p) {
    if (p == nullptr) return;
    // A second free of the same block aborts here, because the first free removed it from blocks.
    if (S().blocks.erase(p) != 1) fuzz::Fail("freed a block not given, or twice");
    std::free(p);
}

} // namespace zel
