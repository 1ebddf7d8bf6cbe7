// counting_platform.cpp - the platform layer of the engine benchmarks:
// malloc and free with a count of each, one printer ("Bench Printer") that
// holds no printer data, no country code and a fixed clock.  Single-threaded
// by design (the benchmarks run on one thread).
#include "bench/counting_platform.h"

#include <cstdlib>
#include <cstring>

namespace zel {

namespace {
uint64_t gAllocations = 0;
uint64_t gFrees = 0;
int gPrinter = 0;
} // namespace

uint64_t BenchAllocations() { return gAllocations; }
uint64_t BenchFrees() { return gFrees; }

bool PlatformOpenPrinter(const ZEL_WCHAR* pName, HANDLE* phPrinter) {
    static const char16_t kName[] = u"Bench Printer";
    if (pName == nullptr || std::memcmp(pName, kName, sizeof kName) != 0) return false;
    *phPrinter = &gPrinter;
    return true;
}

void PlatformClosePrinter(HANDLE) {}

uint32_t PlatformGetPrinterData(HANDLE, const ZEL_WCHAR*, void*, uint32_t, uint32_t*) { return 2; }

int PlatformGetCountryCode(char*, int) { return 0; }

void PlatformGetLocalTime(PlatformTime* pTime) { *pTime = PlatformTime{2024, 5, 13, 9, 5, 7}; }

void* PlatformAlloc(size_t cb) {
    gAllocations++;
    return std::malloc(cb != 0 ? cb : 1);
}

void PlatformFree(void* p) {
    if (p == nullptr) return;
    gFrees++;
    std::free(p);
}

} // namespace zel
