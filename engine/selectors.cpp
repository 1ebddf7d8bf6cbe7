/*
** selectors.cpp - the switch values that the query record does not carry:
** a printer-data value read through the platform under a name that the
** value-name tree (Root key 0x0008) gives, and the user's country code.
**
** Invariants:
**   - every scratch block (derived record, name, locale text) is released
**     before the function that took it returns, on every path;
**   - the switch value is written only on success, and always with all four
**     bytes: a stored value shorter than 4 bytes reads as zero-extended;
**   - a spooler failure of any kind is DBR_NOT_FOUND, never an error code,
**     so that the switch can take its final default;
**   - nothing is cached: every evaluation asks the platform afresh.
*/
#include "engine/image.h"

#include <string.h>

#include "platform/platform.h"

namespace zel {

namespace {

/* True for the derived record that ReadPrinterDataSelector builds to look a
** name up: no printer, one integer lying directly behind the seven words.
** A printer-data switch met inside the value-name tree answers
** DBR_NO_PRINTER at once, as it would after its own lookup; asking the
** tree again from inside it could recurse without end. */
bool IsNameLookupRecord(const DataBaseQuery* q) {
    return q->hPrinter == nullptr && q->cIntParams == 1 &&
           q->pIntParams == reinterpret_cast<const int32_t*>(q + 1);
}

/* Decimal text to a 32-bit integer as atoi reads it (leading blanks, an
** optional sign, digits up to the first other character), saturating
** instead of overflowing. */
int32_t DecimalToInt(const char* s) {
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\f' || *s == '\v') s++;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    int64_t v = 0;
    for (; *s >= '0' && *s <= '9'; s++) {
        v = v * 10 + (*s - '0');
        if (v > 0x80000000LL) v = 0x80000000LL;
    }
    if (negative) return static_cast<int32_t>(-v);
    return v > 0x7FFFFFFFLL ? 0x7FFFFFFF : static_cast<int32_t>(v);
}

} // namespace

int32_t ReadPrinterDataSelector(const DataBaseImage* img, uint16_t valueName,
                                const DataBaseQuery* pQuery, uint32_t* pValue) {
    if (img->nodes == nullptr) return DBR_FAILED;
    uint32_t root = 0;
    const int32_t found = FindDirectoryEntry(img, KEY_PRINTER_DATA_NAMES, &root);
    if (found != DBR_OK) return found; /* DBR_FAILED without a directory, else DBR_NO_KEY */
    if (root >= img->nodeCount) return DBR_FAILED;
    if (pQuery != nullptr && IsNameLookupRecord(pQuery)) return DBR_NO_PRINTER;

    DataBaseQuery* names = AllocDerivedQuery(DQS_PRINTER_DATA_NAME, nullptr);
    if (names == nullptr) return DBR_FAILED;
    /* The integer array belongs to the block just taken. */
    const_cast<int32_t*>(names->pIntParams)[0] = static_cast<int32_t>(uint32_t{valueName});
    LeafNode leaf;
    const int32_t rc = EvaluateNode(img, KEY_PRINTER_DATA_NAMES, names, img->nodes[root], &leaf);
    FreeDerivedQuery(names);

    /* An unknown value-name number is a failure, not a missing value. */
    if (rc != DBR_OK) return DBR_FAILED;
    if (pQuery == nullptr || pQuery->hPrinter == nullptr) return DBR_NO_PRINTER;
    return ReadPrinterDataDword(img, pQuery->hPrinter, leaf, pValue);
}

int32_t ReadPrinterDataDword(const DataBaseImage* img, HANDLE hPrinter, Node leaf,
                             uint32_t* pValue) {
    if (hPrinter == nullptr) return DBR_NOT_FOUND;
    if (pValue == nullptr || NodeKindOf(leaf) != NODE_TEXT) return DBR_FAILED;
    const uint32_t index = NodeIndex(leaf), count = NodeCount(leaf);
    if (img->bytePool == nullptr || index + count > img->byteCount) return DBR_FAILED;
    /* The name is passed as it stands, ended by the text's own NUL; a text
    ** without one would let the spooler read past the block. */
    if (count == 0 || img->bytePool[index + count - 1] != 0) return DBR_FAILED;

    const size_t cbName = 2 * size_t{count};
    ZEL_WCHAR* name = static_cast<ZEL_WCHAR*>(PlatformAlloc(cbName));
    if (name == nullptr) return DBR_FAILED;
    memset(name, 0, cbName);
    for (uint32_t i = 0; i < count; i++) name[i] = img->bytePool[index + i];

    uint8_t bytes[4] = {0, 0, 0, 0};
    uint32_t needed = 0;
    const uint32_t status = PlatformGetPrinterData(hPrinter, name, bytes, sizeof bytes, &needed);
    PlatformFree(name);
    if (status != 0) return DBR_NOT_FOUND;
    *pValue = ReadLE32(bytes);
    return DBR_OK;
}

int32_t ReadLocaleSelector(uint16_t selector, uint32_t* pValue) {
    if (pValue == nullptr || selector != LOCALE_SELECTOR_COUNTRY) return DBR_FAILED;
    const int length = PlatformGetCountryCode(nullptr, 0);
    if (length <= 0) return DBR_FAILED; /* no country code to size */

    char* text = static_cast<char*>(PlatformAlloc(static_cast<size_t>(length)));
    if (text == nullptr) return DBR_FAILED;
    if (PlatformGetCountryCode(text, length) == 0) {
        PlatformFree(text);
        return DBR_FAILED;
    }
    text[length - 1] = '\0';
    *pValue = static_cast<uint32_t>(DecimalToInt(text));
    PlatformFree(text);
    return DBR_OK;
}

} // namespace zel
