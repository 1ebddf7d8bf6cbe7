/*
** standins.cpp - see standins.h.  The DLL calls these with Windows's
** conventions (stdcall for the system functions, cdecl for msvcrt's) and
** with the stack aligned to 4 bytes only, so each realigns its own.
*/
#include "tests/pe/standins.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <set>

#include "platform/platform.h"

#define WINAPI_STANDIN __attribute__((stdcall, force_align_arg_pointer))
// msvcrt's functions are cdecl, so the caller removes the arguments; that also lets _snprintf take
// a variable argument list.
#define CDECL_STANDIN __attribute__((cdecl, force_align_arg_pointer))

namespace pe {

namespace {

typedef uint32_t DWORD_;
typedef int32_t BOOL_;

const uint32_t kGmemFixed = 0;
const uint32_t kLocaleUserDefault = 0x0400, kLocaleICountry = 5;
// Type codes written through GetPrinterDataW's type word.
const uint32_t kRegBinary = 3, kRegDword = 4;

const uint32_t kHeaderMagic = 0x6B6C4247u; /* "GBlk" */
// A tagged allocation holds 4 bytes of magic, 4 bytes of the requested size and 8 zero bytes, then
// the body, then the guard bytes.
const size_t kHeaderSize = 16, kGuardSize = 8;
const uint8_t kFreshFill = 0xC5, kFreedFill = 0xDF, kGuardFill = 0xFD;
// Bounds freedRecently, so double frees are caught only among a limited set of freed addresses.
const size_t kFreedHistory = 4096;

StandinCounts counts;
std::vector<std::string> faults;

// Bookkeeping for one live GlobalAlloc block: its requested size, and a serial starting at 1 that
// names the block in fault messages.
struct Block {
    size_t size;
    unsigned long serial;
};
// Keyed by the body address handed to the DLL, so each header lies kHeaderSize bytes below its
// key.
std::map<uintptr_t, Block> liveBlocks;
std::set<uintptr_t> freedRecently; /* freed and not handed out again */
unsigned long nextSerial = 1;
// Handles returned by StandinOpenPrinterW and not yet closed; ClosePrinter and TakeStandinFaults
// consult this set.
std::set<void*> openPrinters;

void Fault(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void Fault(const char* fmt, ...) {
    char text[300];
    va_list ap;
    va_start(ap, fmt);
    // A message longer than the buffer is cut to 299 characters rather than dropped.
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    faults.push_back(text);
}

/* The block's header and guard are intact; otherwise a fault naming `when`. */
bool BlockIntact(uintptr_t p, const Block& b, const char* when) {
    const uint8_t* body = reinterpret_cast<const uint8_t*>(p);
    uint32_t magic, size;
    // memcpy reads the header fields without assuming they are aligned.
    memcpy(&magic, body - kHeaderSize, 4);
    memcpy(&size, body - kHeaderSize + 4, 4);
    bool ok = magic == kHeaderMagic && size == b.size;
    // Every one of the kGuardSize bytes after the body must still hold kGuardFill; a single
    // changed byte marks an overrun.
    for (size_t k = 0; k < kGuardSize; k++) ok = ok && body[b.size + k] == kGuardFill;
    if (!ok)
        Fault("%s: block #%lu of %zu bytes was written outside its bounds", when, b.serial, b.size);
    return ok;
}

// Overwrites the body and the magic with kFreedFill, then returns the whole allocation, header
// included, to the platform layer.
void Release(uintptr_t p, const Block& b) {
    uint8_t* body = reinterpret_cast<uint8_t*>(p);
    memset(body, kFreedFill, b.size);
    memset(body - kHeaderSize, kFreedFill, 4);
    zel::PlatformFree(body - kHeaderSize);
}

extern "C" {

void* WINAPI_STANDIN StandinGlobalAlloc(uint32_t flags, uint32_t bytes) {
    counts.globalAlloc++;
    // Any flag bits at all are refused and reported.
    if (flags != kGmemFixed) {
        Fault("GlobalAlloc: flags 0x%X; the stand-in serves GMEM_FIXED only", flags);
        return nullptr;
    }
    /* The real function fails for a size it cannot serve; here that is any
    ** size whose tagged block would not fit in 32 bits. */
    if (bytes > UINT32_MAX - kHeaderSize - kGuardSize) return nullptr;
    // A single allocation holds header, body and guard; for a 10-byte request that is 16 + 10 + 8
    // = 34 bytes.
    uint8_t* raw = static_cast<uint8_t*>(zel::PlatformAlloc(kHeaderSize + bytes + kGuardSize));
    if (raw == nullptr) return nullptr;
    uint8_t* body = raw + kHeaderSize;
    const Block b = {bytes, nextSerial++};
    memcpy(raw, &kHeaderMagic, 4);
    const uint32_t size32 = bytes;
    memcpy(raw + 4, &size32, 4);
    memset(raw + 8, 0, 8);
    // A read of body bytes the DLL never wrote yields kFreshFill rather than zeros.
    memset(body, kFreshFill, bytes);
    memset(body + bytes, kGuardFill, kGuardSize);
    const uintptr_t p = reinterpret_cast<uintptr_t>(body);
    liveBlocks[p] = b;
    // A new block may reuse a freed address; removing that address from the history stops a later
    // single free of it from being reported as a double free.
    freedRecently.erase(p);
    return body;
}

void* WINAPI_STANDIN StandinGlobalFree(void* hMem) {
    counts.globalFree++;
    // A null pointer is counted and answered with null, the success value.
    if (hMem == nullptr) return nullptr;
    const uintptr_t p = reinterpret_cast<uintptr_t>(hMem);
    const auto it = liveBlocks.find(p);
    if (it == liveBlocks.end()) {
        if (freedRecently.count(p))
            Fault("GlobalFree: %p freed twice", hMem);
        else
            Fault("GlobalFree: %p is no block of GlobalAlloc's", hMem);
        return hMem; /* the real function's failure */
    }
    // A damaged block is still released; the damage is only recorded as a fault.
    BlockIntact(p, it->second, "GlobalFree");
    Release(p, it->second);
    liveBlocks.erase(it);
    // When the history is full, the entry with the lowest address is dropped, and that need not be
    // the oldest one.
    if (freedRecently.size() >= kFreedHistory) freedRecently.erase(freedRecently.begin());
    freedRecently.insert(p);
    return nullptr;
}

BOOL_ WINAPI_STANDIN StandinOpenPrinterW(const ZEL_WCHAR* name, void** phPrinter, void* pDefault) {
    counts.openPrinter++;
    // Only one form of call is accepted: a name, a place for the handle, and no defaults.
    if (name == nullptr || phPrinter == nullptr || pDefault != nullptr) {
        Fault("OpenPrinterW: name %p, handle %p, defaults %p; the stand-in opens printers by "
              "name into a handle, without defaults",
              static_cast<const void*>(name), static_cast<void*>(phPrinter), pDefault);
        return 0;
    }
    HANDLE h = nullptr;
    // On failure the handle word is cleared before 0 is returned.
    if (!zel::PlatformOpenPrinter(name, &h)) {
        *phPrinter = nullptr;
        return 0;
    }
    // Recorded so that ClosePrinter can refuse a handle it did not hand out, and so that the leak
    // check can find handles left open.
    openPrinters.insert(h);
    *phPrinter = h;
    return 1;
}

DWORD_ WINAPI_STANDIN StandinGetPrinterDataW(void* hPrinter, const ZEL_WCHAR* valueName,
                                             DWORD_* pType, uint8_t* pData, DWORD_ nSize,
                                             DWORD_* pcbNeeded) {
    counts.getPrinterData++;
    // pData may be null only when nSize is 0, the case where the caller asks for the size alone.
    if (hPrinter == nullptr || valueName == nullptr || pcbNeeded == nullptr ||
        (pData == nullptr && nSize != 0)) {
        Fault("GetPrinterDataW: handle %p, name %p, data %p of %u bytes, size word %p", hPrinter,
              static_cast<const void*>(valueName), static_cast<void*>(pData), nSize,
              static_cast<void*>(pcbNeeded));
        return 87; /* ERROR_INVALID_PARAMETER */
    }
    uint32_t needed = 0;
    const uint32_t status = zel::PlatformGetPrinterData(hPrinter, valueName, pData, nSize, &needed);
    *pcbNeeded = needed;
    // The type is inferred from the size: a 4-byte value reports kRegDword, and any other length,
    // 8 bytes for example, reports kRegBinary. It is set only for status 0 or 234.
    if (pType != nullptr && (status == 0 || status == 234))
        *pType = needed == 4 ? kRegDword : kRegBinary;
    return status;
}

BOOL_ WINAPI_STANDIN StandinClosePrinter(void* hPrinter) {
    counts.closePrinter++;
    // erase returns 0 for a handle that is foreign or already closed; such a handle never reaches
    // the platform layer.
    if (openPrinters.erase(hPrinter) == 0) {
        Fault("ClosePrinter: %p was not opened through OpenPrinterW, or is closed already",
              hPrinter);
        return 0;
    }
    zel::PlatformClosePrinter(hPrinter);
    return 1;
}

int WINAPI_STANDIN StandinGetLocaleInfoA(uint32_t locale, uint32_t type, char* data, int cchData) {
    counts.getLocaleInfo++;
    // Any other locale or information type, a negative length, or a null buffer with a non-zero
    // length is refused.
    if (locale != kLocaleUserDefault || type != kLocaleICountry || cchData < 0 ||
        (data == nullptr && cchData != 0)) {
        Fault("GetLocaleInfoA: locale 0x%X, type 0x%X, buffer %p of %d; the stand-in answers the "
              "user's country code only",
              locale, type, static_cast<void*>(data), cchData);
        return 0;
    }
    return zel::PlatformGetCountryCode(data, cchData);
}

struct SystemTime {
    uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};

void WINAPI_STANDIN StandinGetLocalTime(SystemTime* st) {
    counts.getLocalTime++;
    zel::PlatformTime t;
    zel::PlatformGetLocalTime(&t);
    /* Sakamoto's day of the week, 0 for Sunday. */
    static const int kMonthOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as months of the previous year.
    const int y = t.year - (t.month < 3 ? 1 : 0);
    // For 2024-03-01: y = 2024, and 2024 + 506 - 20 + 5 + offset 2 + day 1 = 2518; 2518 % 7 = 5, a
    // Friday.
    const int dow = (y + y / 4 - y / 100 + y / 400 + kMonthOffset[(t.month + 11) % 12] + t.day) % 7;
    *st = SystemTime{t.year,   t.month, static_cast<uint16_t>(dow), t.day, t.hour, t.minute,
                     t.second, 0};
}

/* Only "%d" with an optional 0 flag and a width: what the library formats. */
bool DecimalFormatOnly(const char* format) {
    // "%%" is skipped, and "%05d" and "%3d" pass; "%s", "%-5d" or a lone % at the end fail,
    // because the character reached there is not d.
    for (const char* p = format; *p; p++) {
        if (*p != '%') continue;
        p++;
        if (*p == '%') continue;
        if (*p == '0') p++;
        while (*p >= '0' && *p <= '9') p++;
        if (*p != 'd') return false;
    }
    return true;
}

int CDECL_STANDIN StandinSnprintf(char* buffer, uint32_t count, const char* format, ...) {
    counts.snprintf_++;
    if (format == nullptr || (buffer == nullptr && count != 0) || !DecimalFormatOnly(format)) {
        Fault("_snprintf: format \"%s\"; the stand-in formats %%d conversions only",
              format != nullptr ? format : "(null)");
        return -1;
    }
    // The whole text is formatted into a local buffer first, so the msvcrt truncation rules below
    // can be applied to its full length.
    char text[1024];
    va_list ap;
    va_start(ap, format);
    const int n = vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // A negative result, or a text of 1024 characters or more, is refused instead of cut.
    if (n < 0 || static_cast<size_t>(n) >= sizeof text) {
        Fault("_snprintf: text longer than the stand-in's %zu bytes", sizeof text);
        return -1;
    }
    const uint32_t length = static_cast<uint32_t>(n);
    if (length < count) {
        memcpy(buffer, text, length + 1);
        return n;
    }
    /* msvcrt: an exact fit has no terminator; a longer text is cut, -1. */
    memcpy(buffer, text, count);
    // For the text "12345": count 6 copies six bytes and returns 5; count 5 copies five bytes with
    // no NUL and returns 5; count 4 copies "1234" and returns -1.
    return length == count ? n : -1;
}

uint32_t CDECL_STANDIN StandinStrlen(const char* s) {
    counts.strlen_++;
    // The length is narrowed to 32 bits for the DLL.
    return static_cast<uint32_t>(strlen(s));
}

} // extern "C"

} // namespace

// Built once on first use and returned by reference, so every caller gets the same table.
const std::vector<Import>& Standins() {
    static const std::vector<Import> table = {
        {"KERNEL32.dll", "GlobalAlloc", reinterpret_cast<void*>(StandinGlobalAlloc)},
        {"KERNEL32.dll", "GlobalFree", reinterpret_cast<void*>(StandinGlobalFree)},
        {"KERNEL32.dll", "GetLocaleInfoA", reinterpret_cast<void*>(StandinGetLocaleInfoA)},
        {"KERNEL32.dll", "GetLocalTime", reinterpret_cast<void*>(StandinGetLocalTime)},
        {"WINSPOOL.DRV", "OpenPrinterW", reinterpret_cast<void*>(StandinOpenPrinterW)},
        {"WINSPOOL.DRV", "GetPrinterDataW", reinterpret_cast<void*>(StandinGetPrinterDataW)},
        {"WINSPOOL.DRV", "ClosePrinter", reinterpret_cast<void*>(StandinClosePrinter)},
        {"msvcrt.dll", "_snprintf", reinterpret_cast<void*>(StandinSnprintf)},
        {"msvcrt.dll", "strlen", reinterpret_cast<void*>(StandinStrlen)},
    };
    return table;
}

const StandinCounts& StandinCount() { return counts; }

// The counts appear in a fixed order; a text longer than 399 characters would be cut.
std::string DescribeStandinCounts() {
    char text[400];
    snprintf(text, sizeof text,
             "GlobalAlloc %ld, GlobalFree %ld, OpenPrinterW %ld, GetPrinterDataW %ld, "
             "ClosePrinter %ld, GetLocaleInfoA %ld, GetLocalTime %ld, _snprintf %ld, strlen %ld",
             counts.globalAlloc, counts.globalFree, counts.openPrinter, counts.getPrinterData,
             counts.closePrinter, counts.getLocaleInfo, counts.getLocalTime, counts.snprintf_,
             counts.strlen_);
    return text;
}

std::vector<std::string> TakeStandinFaults() {
    for (const auto& live : liveBlocks) {
        // The overrun check runs before the leak is reported, so a block that was both overrun and
        // leaked yields two faults.
        BlockIntact(live.first, live.second, "leak check");
        Fault("leaked block #%lu of %zu bytes", live.second.serial, live.second.size);
        Release(live.first, live.second);
    }
    liveBlocks.clear();
    // Each handle left open is reported, then closed through the platform layer directly.
    for (void* h : openPrinters) {
        Fault("printer handle %p left open", h);
        zel::PlatformClosePrinter(h);
    }
    openPrinters.clear();
    std::vector<std::string> out;
    // The swap hands out the collected faults and leaves the list empty for the next round.
    out.swap(faults);
    return out;
}

} // namespace pe
