/*
** country_code.cpp - see country_code.h.  Reads nothing but its arguments.
*/
#include "platform/country_code.h"

#include <string.h>

namespace zel {

int CopyCountryCode(const char* text, char* pBuf, int cchBuf) {
    const int kMaxDigits = 9; /* any longer text is no country code */
    if (text == nullptr) return 0;
    int n = 0;
    for (; text[n] != '\0'; n++)
        if (n == kMaxDigits || text[n] < '0' || text[n] > '9') return 0;
    if (n == 0) return 0;
    if (cchBuf == 0) return n + 1;
    if (pBuf == nullptr || cchBuf < n + 1) return 0;
    memcpy(pBuf, text, static_cast<size_t>(n) + 1);
    return n + 1;
}

} // namespace zel
