/*
** numbers.cpp - numbers as the tool reads and writes them: hexadecimal keys
** and bytes, result names, and command-line numbers (decimal or 0x hex,
** range-checked, never wrapping).
*/
#include "tools/cli/shared/cli.h"

#include <cctype>
#include <cstdio>

#include "tools/common/echo.h"

namespace zel::cli {

using namespace zel;

// The digits argument is a minimum width, zero-padded after "0x": Hex(0x1003, 4) gives "0x1003"
// and Hex(0x5, 4) gives "0x0005".
std::string Hex(uint32_t v, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

std::string HexBytes(const uint8_t* p, size_t n, const char* sep) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; i++) {
        // The separator goes only between bytes: {0x1B, 0x40} with "" gives "1B40", and with " "
        // gives "1B 40".
        if (i > 0) s += sep;
        std::snprintf(buf, sizeof buf, "%02X", p[i]);
        s += buf;
    }
    return s;
}

std::string ResultName(int32_t rc) {
    switch (rc) {
    case DBR_OK: return "DBR_OK";
    case DBR_NOT_FOUND: return "DBR_NOT_FOUND";
    case DBR_MORE_DATA: return "DBR_MORE_DATA";
    case DBR_NO_KEY: return "DBR_NO_KEY";
    case DBR_FAILED: return "DBR_FAILED";
    case DBR_NO_STRING_PARAM: return "DBR_NO_STRING_PARAM";
    case DBR_NO_PARAM: return "DBR_NO_PARAM";
    case DBR_NO_PRINTER: return "DBR_NO_PRINTER";
    // An unlisted code is shown by its number as "result N".
    default: return "result " + std::to_string(rc);
    }
}

int64_t ParseNumber(const std::string& text, int64_t lo, int64_t hi, const std::string& what) {
    const char* s = text.c_str();
    bool negative = false;
    // Only '-' is read as a sign; a leading '+' reaches the digit loop and is not a number.
    if (*s == '-') {
        negative = true;
        s++;
    }
    int base = 10;
    // The 0x prefix comes after the sign, so "-0x10" is -16.
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    // An empty text, a lone "-" or a bare "0x" has no digits left and is not a number.
    if (*s == '\0') throw ToolError(what + ": '" + EchoText(text) + "' is not a number");
    uint64_t v = 0;
    for (; *s != '\0'; s++) {
        const int c = std::tolower(static_cast<unsigned char>(*s));
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            throw ToolError(what + ": '" + EchoText(text) + "' is not a number");
        v = v * base + d;
        // Stopping once v passes 0xFFFFFFFFF keeps the next v * base + d below 2^40, so the sum
        // never wraps and the negation fits int64_t.
        if (v > 0xFFFFFFFFFull)
            throw ToolError(what + ": '" + EchoText(text) + "' is out of range");
    }
    const int64_t value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    // Both bounds are inclusive: ParseKey's range of 0 to 0xFFFF takes "0xFFFF" and refuses
    // "65536".
    if (value < lo || value > hi)
        throw ToolError(what + ": " + EchoText(text) + " is out of range (" + std::to_string(lo) +
                        " to " + std::to_string(hi) + ")");
    return value;
}

uint16_t ParseKey(const std::string& text) {
    return static_cast<uint16_t>(ParseNumber(text, 0, 0xFFFF, "key"));
}

} // namespace zel::cli
