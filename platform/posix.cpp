/*
** posix.cpp - the platform layer on POSIX systems.
**
** Printers live in a plain-text printer store, read afresh at every call and
** never written; its path is the environment variable ZELDB_PRINTER_STORE.
** A missing, unreadable or malformed store holds no printer.  Format (one
** item a line, '#' starts a comment line, blank lines are ignored):
**
**     [Printer name]                  a printer; the name is matched exactly
**     ValueName = dword 5             a 4-byte value (decimal or 0x hex)
**     ValueName = bytes 01 02 0A      up to 256 bytes, each one or two hex digits
**
** A line holds at most 4095 characters, and the store at most 1 MiB.  Only
** a regular file is read: a FIFO, a device or a directory holds no printer
** (the file is opened without blocking and looked at before it is read), and
** a store larger than 1 MiB, or one holding a NUL byte, is malformed.
** A handle is a small block holding the printer's name in UTF-8; it is taken
** at open and released at close.
**
** The user's country code is the environment variable ZELDB_COUNTRY_CODE
** when it holds one to nine digits (anything else is ignored); otherwise
** the international telephone prefix of the user's LC_TELEPHONE locale
** (LC_ALL, LC_TELEPHONE, LANG), read afresh at every call without touching
** the process's own locale.  A locale without a prefix gives no country
** code.  The local time comes from the C library.
*/
#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "platform/country_code.h"

namespace zel {

namespace {

const size_t kMaxName = 1024;
const size_t kMaxValue = 256;
const size_t kMaxLine = 4095;         /* characters, without the newline */
const size_t kMaxStore = 1024 * 1024; /* bytes: a printer store is a small text */

/* UTF-16 to UTF-8; false on an unpaired surrogate or a name too long. */
bool ToUtf8(const ZEL_WCHAR* in, char* out, size_t cbOut) {
    size_t n = 0;
    for (size_t i = 0; in[i] != 0; i++) {
        uint32_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            const uint32_t low = in[i + 1];
            if (low < 0xDC00 || low > 0xDFFF) return false;
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i++;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
        char buf[4];
        size_t len;
        if (c < 0x80) {
            buf[0] = static_cast<char>(c);
            len = 1;
        } else if (c < 0x800) {
            buf[0] = static_cast<char>(0xC0 | (c >> 6));
            buf[1] = static_cast<char>(0x80 | (c & 0x3F));
            len = 2;
        } else if (c < 0x10000) {
            buf[0] = static_cast<char>(0xE0 | (c >> 12));
            buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buf[2] = static_cast<char>(0x80 | (c & 0x3F));
            len = 3;
        } else {
            buf[0] = static_cast<char>(0xF0 | (c >> 18));
            buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            buf[3] = static_cast<char>(0x80 | (c & 0x3F));
            len = 4;
        }
        if (n + len >= cbOut) return false;
        memcpy(out + n, buf, len);
        n += len;
    }
    out[n] = '\0';
    return true;
}

char* Trim(char* s) {
    while (*s == ' ' || *s == '\t') s++;
    size_t len = strlen(s);
    while (len > 0 &&
           (s[len - 1] == ' ' || s[len - 1] == '\t' || s[len - 1] == '\n' || s[len - 1] == '\r'))
        s[--len] = '\0';
    return s;
}

/* The value of a hexadecimal digit, or -1. */
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/* A 32-bit number: decimal digits, or 0x and hexadecimal digits; no sign,
** nothing else.  A leading 0 does not mean octal. */
bool ParseDword(const char* s, uint32_t* pValue) {
    uint64_t base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    if (*s == '\0') return false;
    uint64_t v = 0;
    for (; *s != '\0'; s++) {
        const int d = HexDigit(*s);
        if (d < 0 || static_cast<uint64_t>(d) >= base) return false;
        v = v * base + static_cast<uint64_t>(d);
        if (v > 0xFFFFFFFFull) return false;
    }
    *pValue = static_cast<uint32_t>(v);
    return true;
}

/* Parses "dword N" or "bytes HH ..." into value; false when malformed. */
bool ParseValue(char* text, uint8_t* value, size_t* pLength) {
    if (strncmp(text, "dword", 5) == 0 && (text[5] == ' ' || text[5] == '\t')) {
        uint32_t v;
        if (!ParseDword(Trim(text + 5), &v)) return false;
        for (int k = 0; k < 4; k++) value[k] = static_cast<uint8_t>(v >> (8 * k));
        *pLength = 4;
        return true;
    }
    if (strncmp(text, "bytes", 5) == 0 && (text[5] == '\0' || text[5] == ' ' || text[5] == '\t')) {
        size_t n = 0;
        const char* p = text + 5;
        for (;;) {
            while (*p == ' ' || *p == '\t') p++;
            if (*p == '\0') break;
            if (n == kMaxValue) return false;
            /* one or two hexadecimal digits, then a blank or the end */
            const int hi = HexDigit(p[0]);
            if (hi < 0) return false;
            int b = hi;
            p++;
            if (HexDigit(*p) >= 0) b = b * 16 + HexDigit(*p++);
            if (*p != '\0' && *p != ' ' && *p != '\t') return false;
            value[n++] = static_cast<uint8_t>(b);
        }
        *pLength = n;
        return true;
    }
    return false;
}

/* Where a scan of the store stands between lines. */
struct ScanState {
    const char* printer;
    const char* valueName;
    uint8_t* value;
    size_t* pLength;
    bool inPrinter, foundPrinter, foundValue;
};

/* One line of the store, without its newline; false when it is malformed. */
bool ScanLine(ScanState* st, char* line) {
    char* s = Trim(line);
    if (*s == '\0' || *s == '#') return true;
    if (*s == '[') {
        char* close = strrchr(s, ']');
        if (close == nullptr || close[1] != '\0') return false;
        *close = '\0';
        st->inPrinter = strcmp(s + 1, st->printer) == 0;
        st->foundPrinter = st->foundPrinter || st->inPrinter;
        return true;
    }
    char* eq = strchr(s, '=');
    if (eq == nullptr) return false;
    *eq = '\0';
    char* name = Trim(s);
    uint8_t parsed[kMaxValue];
    size_t length = 0;
    if (*name == '\0' || !ParseValue(Trim(eq + 1), parsed, &length)) return false;
    if (st->inPrinter && st->valueName != nullptr && !st->foundValue &&
        strcmp(name, st->valueName) == 0) {
        memcpy(st->value, parsed, length);
        *st->pLength = length;
        st->foundValue = true;
    }
    return true;
}

/* Reads the store's lines from fd into ScanLine; false when the store is
** malformed (a line too long, a NUL byte, more than kMaxStore bytes) or
** cannot be read. */
bool ScanFile(int fd, ScanState* st) {
    char chunk[4096];
    char line[kMaxLine + 1]; /* the line and its NUL */
    size_t used = 0, total = 0;
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        total += static_cast<size_t>(got);
        if (total > kMaxStore) return false; /* grown since it was looked at */
        for (ssize_t i = 0; i < got; i++) {
            const char c = chunk[i];
            if (c == '\0') return false;
            if (c == '\n') {
                line[used] = '\0';
                used = 0;
                if (!ScanLine(st, line)) return false;
            } else {
                if (used == kMaxLine) return false;
                line[used++] = c;
            }
        }
    }
    if (used == 0) return true;
    line[used] = '\0';
    return ScanLine(st, line);
}

/* Scans the store.  With valueName NULL, succeeds when the printer exists;
** otherwise copies that printer's value.  A malformed line anywhere fails
** the whole scan; so does a store that is not a regular file of at most
** kMaxStore bytes.  The open does not block (a FIFO without a writer), and
** fstat rejects everything but a regular file before a byte is read. */
bool ScanStore(const char* printer, const char* valueName, uint8_t* value, size_t* pLength) {
    const char* path = getenv("ZELDB_PRINTER_STORE");
    if (path == nullptr || *path == '\0') return false;
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
              static_cast<uint64_t>(info.st_size) <= kMaxStore;
    ScanState st = {printer, valueName, value, pLength, false, false, false};
    if (ok) ok = ScanFile(fd, &st);
    close(fd);
    if (!ok || !st.foundPrinter) return false;
    return valueName == nullptr || st.foundValue;
}

struct PosixPrinter {
    char name[kMaxName];
};

} // namespace

bool PlatformOpenPrinter(const ZEL_WCHAR* pName, HANDLE* phPrinter) {
    char name[kMaxName];
    if (pName == nullptr || !ToUtf8(pName, name, sizeof name)) return false;
    if (!ScanStore(name, nullptr, nullptr, nullptr)) return false;
    PosixPrinter* printer = static_cast<PosixPrinter*>(calloc(1, sizeof(PosixPrinter)));
    if (printer == nullptr) return false;
    memcpy(printer->name, name, sizeof name);
    *phPrinter = printer;
    return true;
}

void PlatformClosePrinter(HANDLE hPrinter) { free(hPrinter); }

uint32_t PlatformGetPrinterData(HANDLE hPrinter, const ZEL_WCHAR* pName, void* pValue,
                                uint32_t cbValue, uint32_t* pcbNeeded) {
    const uint32_t kErrorFileNotFound = 2, kErrorMoreData = 234;
    char valueName[kMaxName];
    if (hPrinter == nullptr || pName == nullptr || !ToUtf8(pName, valueName, sizeof valueName))
        return kErrorFileNotFound;
    uint8_t value[kMaxValue];
    size_t length = 0;
    if (!ScanStore(static_cast<PosixPrinter*>(hPrinter)->name, valueName, value, &length))
        return kErrorFileNotFound;
    if (pcbNeeded != nullptr) *pcbNeeded = static_cast<uint32_t>(length);
    if (length > cbValue) return kErrorMoreData;
    memcpy(pValue, value, length);
    return 0;
}

int PlatformGetCountryCode(char* pBuf, int cchBuf) {
    const char* fixed = getenv("ZELDB_COUNTRY_CODE");
    if (CopyCountryCode(fixed, nullptr, 0) != 0) return CopyCountryCode(fixed, pBuf, cchBuf);
#ifdef __GLIBC__
    /* A private locale object: setlocale would change the whole process. */
    locale_t user = newlocale(LC_TELEPHONE_MASK, "", static_cast<locale_t>(0));
    if (user == static_cast<locale_t>(0)) return 0;
    char prefix[16] = "";
    const char* text = nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, user);
    if (text != nullptr && strlen(text) < sizeof prefix) strcpy(prefix, text);
    freelocale(user);
    return CopyCountryCode(prefix, pBuf, cchBuf);
#else
    return 0;
#endif
}

/* The tools build this layer with ZELDB_TOOL_CLOCK and bring their own
** clock (tools/cli/shared/clock.cpp), which can hold the time still. */
#ifndef ZELDB_TOOL_CLOCK
void PlatformGetLocalTime(PlatformTime* pTime) {
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    pTime->year = static_cast<uint16_t>(local.tm_year + 1900);
    pTime->month = static_cast<uint16_t>(local.tm_mon + 1);
    pTime->day = static_cast<uint16_t>(local.tm_mday);
    pTime->hour = static_cast<uint16_t>(local.tm_hour);
    pTime->minute = static_cast<uint16_t>(local.tm_min);
    pTime->second = static_cast<uint16_t>(local.tm_sec);
}
#endif

void* PlatformAlloc(size_t cb) { return malloc(cb); }

void PlatformFree(void* p) { free(p); }

} // namespace zel
