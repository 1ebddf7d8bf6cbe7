/*
** computed.cpp - values built when a computed leaf is read: the page-format
** command and printable length (sixtieths of an inch), the two printable-
** area records (hundredths of a millimetre), and the clock-set command.
**
** Invariants of every builder:
**   - the value's size is stored through pcbNeeded first, on every path;
**   - a NULL buffer or one below the size answers DBR_MORE_DATA before any
**     parameter or the clock is looked at;
**   - the buffer is written only after every test has passed, and never
**     beyond the value's size;
**   - nothing is allocated and nothing is kept between calls.
** Arithmetic wraps in 32 bits where the inputs are absurd; it never relies
** on signed overflow.
*/
#include "computed/computed.h"

#include <stdio.h>
#include <string.h>

#include "platform/platform.h"

/* MinGW's C++ headers send snprintf to a static C99 printf that needs the C
** runtime's start-up code, which the DLL does not link; the C runtime's own
** _snprintf formats these decimal fields alike and, like snprintf, gives a
** count other than 14 for any text that is not 14 characters long. */
#ifdef _WIN32
#define FormatText _snprintf
#else
#define FormatText snprintf
#endif

namespace zel {

namespace {

constexpr const ComputedKindInfo& Kind(uint32_t kind) { return *FindComputedKind(kind); }

/* Sizes and parameters from the table of kinds (computed_kinds.def). */
constexpr uint32_t PAGE_FORMAT_SIZE = Kind(COMPUTED_PAGE_FORMAT_COMMAND).size;
constexpr uint32_t PAGE_LENGTH_SIZE = Kind(COMPUTED_PAGE_LENGTH).size;
constexpr uint32_t PRINTABLE_AREA_SIZE = Kind(COMPUTED_CUSTOM_AREA).size;
constexpr uint32_t CLOCK_COMMAND_SIZE = Kind(COMPUTED_CLOCK_COMMAND).size;
enum { CLOCK_TEXT_OFFSET = 43, CLOCK_TEXT_LENGTH = 14 };

constexpr uint32_t PARAM_CUSTOM_WIDTH = Kind(COMPUTED_PAGE_FORMAT_COMMAND).params[0];
constexpr uint32_t PARAM_CUSTOM_LENGTH = Kind(COMPUTED_PAGE_FORMAT_COMMAND).params[1];
constexpr uint32_t PARAM_PAPER_WIDTH = Kind(COMPUTED_PAPER_AREA).params[0];
constexpr uint32_t PARAM_PAPER_LENGTH = Kind(COMPUTED_PAPER_AREA).params[1];
constexpr uint32_t PARAM_MEDIA = Kind(COMPUTED_PAPER_AREA).params[2];
static_assert(Kind(COMPUTED_CUSTOM_AREA).params[0] == PARAM_CUSTOM_WIDTH &&
                  Kind(COMPUTED_CUSTOM_AREA).params[1] == PARAM_CUSTOM_LENGTH &&
                  Kind(COMPUTED_PAGE_LENGTH).params[0] == PARAM_CUSTOM_WIDTH &&
                  Kind(COMPUTED_PAGE_LENGTH).params[1] == PARAM_CUSTOM_LENGTH &&
                  Kind(COMPUTED_PAPER_AREA).size == PRINTABLE_AREA_SIZE,
              "the page-format and custom-area builders read the user-defined size alike");

/* Margins lost before conversion, in hundredths of a millimetre, and the
** widest printable width (11.4 inches) in both units. */
const int32_t kLengthMargin = 1000, kWidthMargin = 680;
const uint32_t kMaxWidthSixtieths = 684;
const int32_t kCustomWidthLimit = 29640, kMaxWidthHundredths = 28956;
const int32_t kBorderlessMedia = 278;

const uint8_t kClockTemplate[CLOCK_COMMAND_SIZE + 1] = "\x1B[K\x02\x00\x00\x1F"
                                                       "QXLSTART\n"
                                                       "ControlMode=Common\n"
                                                       "SetTime=yyyymmddhhmmss\n"
                                                       "QXLEND\n";

/* Stores the size; true when the buffer can take the value. */
bool BufferHolds(DWORD size, DWORD cbBuf, const void* pBuf, DWORD* pcbNeeded) {
    *pcbNeeded = size;
    return pBuf != nullptr && cbBuf >= size;
}

/* a - b with 32-bit wrapping, for the plain signed differences. */
int32_t Difference(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

/* Printable extent in sixtieths of an inch: (6 x dimension - 6 x margin) /
** 254, rounded up, as a 16-bit number.  A dimension below its margin has
** nothing printable: the difference is clamped at 0 before the division, so
** the extent is 0 rather than the quotient of a wrapped negative number. */
uint32_t SixtiethsAfterMargin(int32_t dimension, int32_t margin) {
    if (dimension < margin) return 0;
    const uint32_t d = 6u * static_cast<uint32_t>(dimension) - 6u * static_cast<uint32_t>(margin);
    const uint32_t q = d / 254 + (d % 254 != 0 ? 1 : 0);
    return q & 0xFFFFu;
}

void PutPrintableArea(void* pBuf, int32_t left, int32_t width, int32_t top, int32_t length) {
    uint8_t* out = static_cast<uint8_t*>(pBuf);
    WriteLE32(out, static_cast<uint32_t>(left));
    WriteLE32(out + 4, static_cast<uint32_t>(width));
    WriteLE32(out + 8, static_cast<uint32_t>(top));
    WriteLE32(out + 12, static_cast<uint32_t>(length));
}

} // namespace

int32_t BuildComputedValue(uint16_t kind, const DataBaseQuery* pQuery, DWORD cbBuf, void* pBuf,
                           DWORD* pcbNeeded) {
    switch (kind) {
    case COMPUTED_PAGE_FORMAT_COMMAND:
    case COMPUTED_PAGE_LENGTH: return BuildPageFormat(kind, pQuery, cbBuf, pBuf, pcbNeeded);
    case COMPUTED_CUSTOM_AREA: return BuildCustomArea(pQuery, cbBuf, pBuf, pcbNeeded);
    case COMPUTED_PAPER_AREA: return BuildPaperArea(pQuery, cbBuf, pBuf, pcbNeeded);
    case COMPUTED_CLOCK_COMMAND: return BuildClockCommand(pQuery, cbBuf, pBuf, pcbNeeded);
    default: return DBR_NOT_FOUND;
    }
}

int32_t BuildPageFormat(uint16_t kind, const DataBaseQuery* pQuery, DWORD cbBuf, void* pBuf,
                        DWORD* pcbNeeded) {
    const bool lengthOnly = kind == COMPUTED_PAGE_LENGTH;
    if (!BufferHolds(lengthOnly ? PAGE_LENGTH_SIZE : PAGE_FORMAT_SIZE, cbBuf, pBuf, pcbNeeded))
        return DBR_MORE_DATA;
    int32_t w, l;
    if (!GetIntParam(pQuery, PARAM_CUSTOM_WIDTH, &w) ||
        !GetIntParam(pQuery, PARAM_CUSTOM_LENGTH, &l))
        return DBR_NO_PARAM;

    uint8_t* out = static_cast<uint8_t*>(pBuf);
    const uint32_t L = SixtiethsAfterMargin(l, kLengthMargin);
    if (lengthOnly) {
        WriteLE32(out, L);
        return DBR_OK;
    }
    uint32_t W = SixtiethsAfterMargin(w, kWidthMargin);
    if (W > kMaxWidthSixtieths) W = kMaxWidthSixtieths;
    const uint8_t command[PAGE_FORMAT_SIZE] = {0x1B,
                                               0x28,
                                               0x70,
                                               0x08,
                                               0x00,
                                               static_cast<uint8_t>(L >> 8),
                                               static_cast<uint8_t>(L),
                                               0x00,
                                               0x00,
                                               static_cast<uint8_t>(W >> 8),
                                               static_cast<uint8_t>(W),
                                               0x00,
                                               0x00};
    memcpy(out, command, sizeof command);
    return DBR_OK;
}

int32_t BuildCustomArea(const DataBaseQuery* pQuery, DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
    if (!BufferHolds(PRINTABLE_AREA_SIZE, cbBuf, pBuf, pcbNeeded)) return DBR_MORE_DATA;
    int32_t w, l;
    if (!GetIntParam(pQuery, PARAM_CUSTOM_WIDTH, &w) ||
        !GetIntParam(pQuery, PARAM_CUSTOM_LENGTH, &l))
        return DBR_NO_PARAM;
    /* The limit applies to w itself: w 29639 yields more than w 29640. */
    const int32_t width = w < kCustomWidthLimit ? Difference(w, kWidthMargin) : kMaxWidthHundredths;
    PutPrintableArea(pBuf, 340, width, 300, Difference(l, kLengthMargin));
    return DBR_OK;
}

int32_t BuildPaperArea(const DataBaseQuery* pQuery, DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
    if (!BufferHolds(PRINTABLE_AREA_SIZE, cbBuf, pBuf, pcbNeeded)) return DBR_MORE_DATA;
    int32_t w, l, m;
    if (!GetIntParam(pQuery, PARAM_PAPER_WIDTH, &w) ||
        !GetIntParam(pQuery, PARAM_PAPER_LENGTH, &l) || !GetIntParam(pQuery, PARAM_MEDIA, &m))
        return DBR_NO_PARAM;
    const bool borderless = m == kBorderlessMedia;
    PutPrintableArea(pBuf, 340, Difference(w, kWidthMargin), borderless ? 0 : 300,
                     borderless ? l : Difference(l, kLengthMargin));
    return DBR_OK;
}

int32_t BuildClockCommand(const DataBaseQuery*, DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
    if (!BufferHolds(CLOCK_COMMAND_SIZE, cbBuf, pBuf, pcbNeeded)) return DBR_MORE_DATA;
    PlatformTime t;
    PlatformGetLocalTime(&t);
    /* 14 characters, or 15 for a five-digit year, and the terminator. */
    char text[16];
    const int n = FormatText(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day,
                             t.hour, t.minute, t.second);
    if (n != CLOCK_TEXT_LENGTH) return DBR_FAILED;
    uint8_t* out = static_cast<uint8_t*>(pBuf);
    memcpy(out, kClockTemplate, CLOCK_COMMAND_SIZE);
    memcpy(out + CLOCK_TEXT_OFFSET, text, CLOCK_TEXT_LENGTH);
    return DBR_OK;
}

} // namespace zel
