/*
** platform_double.cpp - see platform_double.h.  Test code: the state is a
** plain global that DoubleReset() clears.
*/
#include "tests/support/platform_double.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace zel {

namespace {

/* Status words as the spooler gives them. */
const uint32_t kErrorFileNotFound = 2, kErrorInvalidHandle = 6, kErrorMoreData = 234;

// A printer known by name, with its printer-data values keyed by UTF-16 value name.
struct DoublePrinter {
    std::u16string name;
    std::map<std::u16string, std::vector<uint8_t>> values;
};

struct DoubleState {
    DoubleCounters counters;
    std::vector<DoublePrinter*> printers;
    // Only this map loses entries on PlatformClosePrinter, so DoubleOpenHandles counts handles
    // opened by name and not yet closed; caller handles stay until DoubleReset.
    std::map<HANDLE, DoublePrinter*> openHandles; /* opened through the platform */
    std::map<HANDLE, DoublePrinter*> callerHandles;
    HANDLE lastOpened = nullptr;
    std::vector<void*> handleBlocks;
    std::vector<DoublePrinterDataRead> reads;
    std::map<void*, size_t> liveBlocks;
    bool hasCountry = false;
    bool failCountryFill = false;
    std::string country;
    PlatformTime clock = {2024, 5, 13, 9, 5, 7};
    // With k = 2, the first PlatformAlloc lowers it to 1 and succeeds, and the second lowers it to
    // 0 and fails; after that it stays 0 and no allocation fails.
    int failAllocation = 0; /* counts down; the call that reaches 0 fails */
};

DoubleState& State() {
    static DoubleState state;
    return state;
}

// A handle is the address of a fresh 1-byte heap block, so no two live handles are equal; the
// block is kept in handleBlocks and freed only by DoubleReset.
HANDLE NewHandle() {
    void* block = std::malloc(1);
    State().handleBlocks.push_back(block);
    return block;
}

DoublePrinter* FindPrinter(const char16_t* name) {
    for (DoublePrinter* p : State().printers)
        if (p->name == name) return p;
    return nullptr;
}

// Handles opened by name are looked up before caller handles; any other handle gives nullptr,
// which PlatformGetPrinterData answers with the invalid-handle status.
DoublePrinter* PrinterOfHandle(HANDLE h) {
    DoubleState& s = State();
    auto open = s.openHandles.find(h);
    if (open != s.openHandles.end()) return open->second;
    auto caller = s.callerHandles.find(h);
    return caller != s.callerHandles.end() ? caller->second : nullptr;
}

} // namespace

// Printers, handle blocks and still-live allocations are freed before the state is replaced,
// because the fresh DoubleState drops every pointer to them.
void DoubleReset() {
    DoubleState& s = State();
    for (DoublePrinter* p : s.printers) delete p;
    for (void* b : s.handleBlocks) std::free(b);
    for (auto& live : s.liveBlocks) std::free(live.first);
    s = DoubleState();
}

const DoubleCounters& DoubleCount() { return State().counters; }

void DoubleAddPrinter(const std::u16string& name) {
    DoublePrinter* p = new DoublePrinter;
    p->name = name;
    State().printers.push_back(p);
}

HANDLE DoubleCallerHandle(const std::u16string& name) {
    DoublePrinter* p = FindPrinter(name.c_str());
    if (p == nullptr) return nullptr;
    HANDLE h = NewHandle();
    State().callerHandles[h] = p;
    return h;
}

int DoubleOpenHandles() { return static_cast<int>(State().openHandles.size()); }

HANDLE DoubleLastOpened() { return State().lastOpened; }

void DoubleSetPrinterValue(const std::u16string& printer, const std::string& valueName,
                           const std::vector<uint8_t>& bytes) {
    DoublePrinter* p = FindPrinter(printer.c_str());
    ASSERT_NE(nullptr, p) << "no such printer in the double";
    // The ASCII value name is widened one char per UTF-16 unit to match the key
    // PlatformGetPrinterData looks up.
    p->values[std::u16string(valueName.begin(), valueName.end())] = bytes;
}

void DoubleSetPrinterDword(const std::u16string& printer, const std::string& valueName,
                           uint32_t value) {
    // Stored little-endian: 0x01020304 becomes the bytes 04 03 02 01.
    DoubleSetPrinterValue(printer, valueName,
                          {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                           static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
}

const std::vector<DoublePrinterDataRead>& DoublePrinterDataReads() { return State().reads; }

void DoubleSetCountryCode(const std::string& text) {
    State().hasCountry = true;
    State().country = text;
}

void DoubleFailCountryCodeFill() { State().failCountryFill = true; }

void DoubleSetClock(const PlatformTime& time) { State().clock = time; }

void DoubleFailAllocation(int k) { State().failAllocation = k; }

int DoubleLiveBlocks() { return static_cast<int>(State().liveBlocks.size()); }

bool PlatformOpenPrinter(const ZEL_WCHAR* pName, HANDLE* phPrinter) {
    DoubleState& s = State();
    // A null or unknown name counts as a failed open and leaves *phPrinter untouched.
    DoublePrinter* p = pName == nullptr ? nullptr : FindPrinter(pName);
    if (p == nullptr) {
        s.counters.failedOpens++;
        return false;
    }
    HANDLE h = NewHandle();
    s.openHandles[h] = p;
    s.lastOpened = h;
    s.counters.opens++;
    *phPrinter = h;
    return true;
}

void PlatformClosePrinter(HANDLE hPrinter) {
    DoubleState& s = State();
    // The close is counted even for a handle that was never opened by name or was already closed.
    s.counters.closes++;
    /* Closing a handle the platform did not open is a fault the tests catch. */
    EXPECT_EQ(1u, s.openHandles.erase(hPrinter)) << "closed a handle that was not opened by name";
}

uint32_t PlatformGetPrinterData(HANDLE hPrinter, const ZEL_WCHAR* pName, void* pValue,
                                uint32_t cbValue, uint32_t* pcbNeeded) {
    DoubleState& s = State();
    s.counters.printerDataReads++;
    // The read is logged before the handle and name are checked, so calls that fail still show in
    // DoublePrinterDataReads.
    DoublePrinterDataRead read{hPrinter, std::u16string()};
    if (pName != nullptr) {
        // This matches only when pName is the start of a PlatformAlloc block; then the whole block
        // is kept, for example a 10-byte block gives 5 units whether or not it ends in 0.
        auto block = s.liveBlocks.find(const_cast<ZEL_WCHAR*>(pName));
        if (block != s.liveBlocks.end())
            read.name.assign(pName, block->second / sizeof(ZEL_WCHAR));
        else
            read.name.assign(pName, std::char_traits<char16_t>::length(pName) + 1);
    }
    s.reads.push_back(read);

    DoublePrinter* p = PrinterOfHandle(hPrinter);
    if (p == nullptr) return kErrorInvalidHandle;
    if (pName == nullptr) return kErrorFileNotFound;
    // The key is built from pName up to its first 0.
    auto value = p->values.find(pName);
    if (value == p->values.end()) return kErrorFileNotFound;
    const std::vector<uint8_t>& bytes = value->second;
    // The needed size is written before the room check, so a 4-byte value read with cbValue 2
    // reports 4 and returns the "more data" status.
    if (pcbNeeded != nullptr) *pcbNeeded = static_cast<uint32_t>(bytes.size());
    if (bytes.size() > cbValue) return kErrorMoreData;
    if (!bytes.empty()) std::memcpy(pValue, bytes.data(), bytes.size());
    return 0;
}

int PlatformGetCountryCode(char* pBuf, int cchBuf) {
    DoubleState& s = State();
    s.counters.countryCodeCalls++;
    if (!s.hasCountry) return 0;
    // The length counts the terminator: "US" gives 3.
    const int length = static_cast<int>(s.country.size()) + 1;
    // A sizing call answers 3 for "US" even when filling is set to fail.
    if (cchBuf == 0) return length;
    if (s.failCountryFill || pBuf == nullptr || cchBuf < length) return 0;
    std::memcpy(pBuf, s.country.c_str(), static_cast<size_t>(length));
    return length;
}

void PlatformGetLocalTime(PlatformTime* pTime) {
    State().counters.clockReads++;
    *pTime = State().clock;
}

void* PlatformAlloc(size_t cb) {
    DoubleState& s = State();
    if (s.failAllocation > 0 && --s.failAllocation == 0) {
        s.counters.failedAllocations++;
        return nullptr;
    }
    // A zero-byte request takes one byte so that the pointer is distinct and non-null; the pattern
    // and the recorded size cover only cb bytes.
    void* p = std::malloc(cb == 0 ? 1 : cb);
    if (p == nullptr) return nullptr;
    /* Fill with a pattern, as a fixed block is not cleared. */
    std::memset(p, 0xCD, cb);
    s.liveBlocks[p] = cb;
    s.counters.allocations++;
    return p;
}

void PlatformFree(void* p) {
    // A null pointer is not counted as a free.
    if (p == nullptr) return;
    DoubleState& s = State();
    s.counters.frees++;
    // The block goes back to the heap only when it was live, so a block freed twice reaches
    // std::free once.
    const bool known = s.liveBlocks.erase(p) == 1;
    EXPECT_TRUE(known) << "freed a block the platform did not give, or freed it twice";
    if (known) std::free(p);
}

} // namespace zel
