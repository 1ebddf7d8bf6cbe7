/*
** platform_double.cpp - see platform_double.h.  Test code: the state is a
** plain global that DoubleReset() clears.
*/
#include "tests/support/platform_double.h"

#include <cstdlib>
#include <ctime>
#include <map>

namespace zel {

namespace {

struct DoublePrinter {
    std::u16string name;
    int handleTag = 0; /* the address of this int is the printer's handles */
};

struct DoubleState {
    DoubleCounters counters;
    std::vector<DoublePrinter*> printers;
    std::map<HANDLE, DoublePrinter*> openHandles; /* opened through the platform */
    std::map<HANDLE, DoublePrinter*> callerHandles;
    HANDLE lastOpened = nullptr;
    int allocCalls = 0;     /* PlatformAlloc calls, failed ones included */
    int failAllocation = 0; /* the call that returns NULL, or 0 */
    std::vector<void*> handleBlocks;
};

DoubleState& State() {
    static DoubleState state;
    return state;
}

HANDLE NewHandle(DoublePrinter* p) {
    void* block = std::malloc(1);
    State().handleBlocks.push_back(block);
    (void)p;
    return block;
}

} // namespace

void DoubleReset() {
    DoubleState& s = State();
    for (DoublePrinter* p : s.printers) delete p;
    for (void* b : s.handleBlocks) std::free(b);
    s = DoubleState();
}

const DoubleCounters& DoubleCount() { return State().counters; }

void DoubleFailAllocation(int k) { State().failAllocation = k; }

void DoubleAddPrinter(const std::u16string& name) {
    DoublePrinter* p = new DoublePrinter;
    p->name = name;
    State().printers.push_back(p);
}

static DoublePrinter* FindPrinter(const ZEL_WCHAR* name) {
    for (DoublePrinter* p : State().printers)
        if (p->name == reinterpret_cast<const char16_t*>(name)) return p;
    return nullptr;
}

HANDLE DoubleCallerHandle(const std::u16string& name) {
    DoublePrinter* p = FindPrinter(reinterpret_cast<const ZEL_WCHAR*>(name.c_str()));
    if (p == nullptr) return nullptr;
    HANDLE h = NewHandle(p);
    State().callerHandles[h] = p;
    return h;
}

int DoubleOpenHandles() { return static_cast<int>(State().openHandles.size()); }

HANDLE DoubleLastOpened() { return State().lastOpened; }

bool PlatformOpenPrinter(const ZEL_WCHAR* pName, HANDLE* phPrinter) {
    DoubleState& s = State();
    DoublePrinter* p = pName == nullptr ? nullptr : FindPrinter(pName);
    if (p == nullptr) {
        s.counters.failedOpens++;
        return false;
    }
    HANDLE h = NewHandle(p);
    s.openHandles[h] = p;
    s.lastOpened = h;
    s.counters.opens++;
    *phPrinter = h;
    return true;
}

void PlatformClosePrinter(HANDLE hPrinter) {
    DoubleState& s = State();
    s.counters.closes++;
    /* Closing a handle the platform did not open is a fault the tests catch. */
    EXPECT_EQ(1u, s.openHandles.erase(hPrinter)) << "closed a handle that was not opened by name";
}

uint32_t PlatformGetPrinterData(HANDLE, const ZEL_WCHAR*, void*, uint32_t, uint32_t*) {
    return 2;
}

int PlatformGetCountryCode(char*, int) { return 0; }

void PlatformGetLocalTime(PlatformTime* pTime) { *pTime = PlatformTime{2024, 5, 13, 9, 5, 7}; }

void* PlatformAlloc(size_t cb) {
    DoubleState& s = State();
    if (++s.allocCalls == s.failAllocation) return nullptr;
    void* p = std::malloc(cb == 0 ? 1 : cb);
    if (p != nullptr) State().counters.allocations++;
    return p;
}

void PlatformFree(void* p) {
    if (p == nullptr) return;
    State().counters.frees++;
    std::free(p);
}

} // namespace zel
