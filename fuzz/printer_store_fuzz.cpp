/*
** printer_store_fuzz.cpp - the POSIX printer store: the input is the store
** file.  Every printer it names is opened (its name as UTF-16) and every
** value name it holds is read from it, with a 4-byte and a 256-byte room;
** a name made of raw UTF-16 units from the input (unpaired surrogates too)
** is tried as well.  Checked: nothing is written past the room or past the
** size reported; a value that fits the small room reads the same there, one
** that does not answers "more data" with the same size; every handle is
** closed again.  The input's first line is also the country code's
** environment variable: the code read must be the digits and their NUL, in
** the room that the sizing call asked for.
*/
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace {

int g_store = -1;

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "printer store finding: %s\n", what);
    std::abort();
}

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) a++;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) b--;
    return s.substr(a, b - a);
}

/* UTF-8 to UTF-16; false for a sequence that is not well formed. */
bool Utf16(const std::string& in, std::u16string* out) {
    for (size_t i = 0; i < in.size();) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        uint32_t cp;
        size_t n;
        if (c < 0x80)
            cp = c, n = 1;
        else if ((c & 0xE0) == 0xC0)
            cp = c & 0x1F, n = 2;
        else if ((c & 0xF0) == 0xE0)
            cp = c & 0x0F, n = 3;
        else if ((c & 0xF8) == 0xF0)
            cp = c & 0x07, n = 4;
        else
            return false;
        if (i + n > in.size()) return false;
        for (size_t k = 1; k < n; k++) {
            const unsigned char t = static_cast<unsigned char>(in[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = cp << 6 | (t & 0x3F);
        }
        i += n;
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp >= 0x10000) {
            *out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            *out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            *out += static_cast<char16_t>(cp);
        }
    }
    return true;
}

void ReadValue(HANDLE h, const std::u16string& name) {
    const ZEL_WCHAR* wide = reinterpret_cast<const ZEL_WCHAR*>(name.c_str());
    const size_t kGuard = 16;
    std::vector<uint8_t> big(256 + kGuard, 0xA5), small(4 + kGuard, 0xA5);
    uint32_t needBig = 0xDEADBEEF, needSmall = 0xDEADBEEF;
    const uint32_t rcBig = zel::PlatformGetPrinterData(h, wide, big.data(), 256, &needBig);
    const uint32_t rcSmall = zel::PlatformGetPrinterData(h, wide, small.data(), 4, &needSmall);
    for (size_t i = 256; i < big.size(); i++)
        if (big[i] != 0xA5) Finding("written past a 256-byte room");
    for (size_t i = 4; i < small.size(); i++)
        if (small[i] != 0xA5) Finding("written past a 4-byte room");
    if (rcBig != 0) {
        if (rcSmall == 0) Finding("a value found only in the small room");
        return;
    }
    if (needBig > 256) Finding("a value longer than 256 bytes");
    for (size_t i = needBig; i < 256; i++)
        if (big[i] != 0xA5) Finding("written past the size reported");
    if (needSmall != needBig) Finding("two sizes for one value");
    if (needBig <= 4) {
        if (rcSmall != 0 || std::memcmp(big.data(), small.data(), needBig) != 0)
            Finding("a short value reads otherwise in the small room");
    } else if (rcSmall != 234) {
        Finding("a long value without \"more data\" in the small room");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char path[] = "/tmp/zeldb-fuzz-store-XXXXXX";
    g_store = mkstemp(path);
    if (g_store < 0) Finding("cannot make the store file");
    setenv("ZELDB_PRINTER_STORE", path, 1);
    unlink(path); /* still open; reopened through /proc below */
    char proc[64];
    std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", g_store);
    setenv("ZELDB_PRINTER_STORE", proc, 1);
    return 0;
}

namespace {

void CountryCode(const std::string& text) {
    setenv("ZELDB_COUNTRY_CODE", text.c_str(), 1);
    const int need = zel::PlatformGetCountryCode(nullptr, 0);
    if (need <= 0) return;
    std::vector<char> buf(static_cast<size_t>(need) + 8, 'x');
    if (zel::PlatformGetCountryCode(buf.data(), need) != need)
        Finding("the country code changed size");
    for (int i = need; i < need + 8; i++)
        if (buf[static_cast<size_t>(i)] != 'x') Finding("written past the country code's room");
    if (buf[static_cast<size_t>(need) - 1] != '\0') Finding("a country code without its NUL");
    for (int i = 0; i + 1 < need; i++)
        if (buf[static_cast<size_t>(i)] < '0' || buf[static_cast<size_t>(i)] > '9')
            Finding("a country code that is not digits");
    if (need > 1 && zel::PlatformGetCountryCode(buf.data(), need - 1) != 0)
        Finding("a country code in a room too small");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (ftruncate(g_store, 0) != 0 || pwrite(g_store, data, size, 0) != static_cast<ssize_t>(size))
        Finding("cannot write the store file");

    std::vector<std::u16string> printers, values;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CountryCode(text.substr(0, std::min(text.find_first_of(std::string("\n\0", 2)), size_t{32})));
    for (size_t at = 0; at < text.size() && printers.size() + values.size() < 32;) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(at, end - at));
        at = end + 1;
        std::u16string wide;
        if (!line.empty() && line[0] == '[') {
            const size_t close = line.rfind(']');
            if (close != std::string::npos && close > 0 && Utf16(line.substr(1, close - 1), &wide))
                printers.push_back(wide);
        } else if (line.find('=') != std::string::npos) {
            if (Utf16(Trim(line.substr(0, line.find('='))), &wide)) values.push_back(wide);
        }
    }
    std::u16string raw;
    for (size_t i = 0; i + 1 < size && raw.size() < 8; i += 2) {
        const char16_t unit = static_cast<char16_t>(data[i] | data[i + 1] << 8);
        if (unit == 0) break;
        raw += unit;
    }
    printers.push_back(raw);
    values.push_back(raw);

    for (const std::u16string& p : printers) {
        HANDLE h = nullptr;
        if (!zel::PlatformOpenPrinter(reinterpret_cast<const ZEL_WCHAR*>(p.c_str()), &h)) continue;
        if (h == nullptr) Finding("an open without a handle");
        for (const std::u16string& v : values) ReadValue(h, v);
        zel::PlatformClosePrinter(h);
    }
    return 0;
}
