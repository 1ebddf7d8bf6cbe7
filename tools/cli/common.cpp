/*
** common.cpp - numbers, families, the query record, the database, routes,
** value shapes and the rendering of answers.
**
** Every answer comes from the library's own functions: the exported ones
** for the shipped database, AccessDataBase for a compiled description.  The
** tool only reads the image to learn how to show an answer (the shape of a
** leaf, the record numbers of a parameter set), never to work one out.
*/
#include "tools/cli/cli.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "computed/computed.h"
#include "content/content.h"
#include "platform/platform.h"

namespace zeldb_cli {

using namespace zel;

/* ------------------------------------------------------------------ numbers */

std::string Hex(uint32_t v, int digits) {
    // The 16-byte buffer holds "0x", up to eight hex digits for a 32-bit value and the terminator;
    // digits is the zero-padded minimum width, e.g. Hex(0x1C, 4) gives "0x001C".
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%0*X", digits, v);
    return buf;
}

// Each byte becomes two uppercase hex digits, with sep only between bytes, e.g. {0x1B, 0x40} with
// " " gives "1B 40"; n of zero gives an empty string, and ValueJson passes "" to get one unbroken
// run.
std::string HexBytes(const uint8_t* p, size_t n, const char* sep) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; i++) {
        if (i > 0) s += sep;
        std::snprintf(buf, sizeof buf, "%02X", p[i]);
        s += buf;
    }
    return s;
}

// Codes without a named case still render, as "result N", so any value a library call returns can
// be shown.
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
    default: return "result " + std::to_string(rc);
    }
}

// Accepts an optional '-', then an optional 0x or 0X prefix, then decimal or hex digits, and
// finally checks the inclusive range lo..hi; e.g. "-0x10" sets negative, switches to base 16,
// builds v = 16 and returns -16.
int64_t ParseNumber(const std::string& text, int64_t lo, int64_t hi, const std::string& what) {
    const char* s = text.c_str();
    bool negative = false;
    if (*s == '-') {
        negative = true;
        s++;
    }
    int base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    // An empty text, a lone "-" and a bare "0x" all reach here with no digits left and are
    // rejected.
    if (*s == '\0') throw ToolError(what + ": '" + text + "' is not a number");
    uint64_t v = 0;
    for (; *s != '\0'; s++) {
        const int c = std::tolower(static_cast<unsigned char>(*s));
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else throw ToolError(what + ": '" + text + "' is not a number");
        v = v * base + d;
        // Checked after every digit, so v stays far below the uint64 limit and the signed
        // conversion below is exact; a longer number fails here before the lo..hi check.
        if (v > 0xFFFFFFFFFull) throw ToolError(what + ": '" + text + "' is out of range");
    }
    const int64_t value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    if (value < lo || value > hi)
        throw ToolError(what + ": " + text + " is out of range (" + std::to_string(lo) + " to " +
                        std::to_string(hi) + ")");
    return value;
}

uint16_t ParseKey(const std::string& text) {
    // The 0..0xFFFF range makes the narrowing cast lossless.
    return static_cast<uint16_t>(ParseNumber(text, 0, 0xFFFF, "key"));
}

/* ----------------------------------------------------------------- families */

static const char* const kFamilyNames[6] = {"root", "drv", "lm", "mnt", "pa", "sm"};

Family ParseFamily(const std::string& text) {
    // Matching ignores case, and the position of the name in kFamilyNames is the Family value
    // returned, so the array's order defines the mapping.
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int f = 0; f < 6; f++)
        if (lower == kFamilyNames[f]) return static_cast<Family>(f);
    throw ToolError("unknown family '" + text + "' (root, drv, lm, mnt, pa or sm)");
}

const char* FamilyName(int family) {
    // Any value outside 0..5, such as a key that FamilyOfKey placed in no family, is named
    // "internal".
    return family >= 0 && family < 6 ? kFamilyNames[family] : "internal";
}

int FamilyOfKey(uint16_t key) {
    // Returns the first family whose inclusive range holds the key; a key in none of the six
    // ranges gives FAMILY_INTERNAL, which Database::Access answers by direct lookup rather than
    // through an entry point.
    for (int f = 0; f < 6; f++)
        if (key >= kFamilyRanges[f].first && key <= kFamilyRanges[f].last) return f;
    return FAMILY_INTERNAL;
}

void RequireKeyInFamily(Family family, uint16_t key) {
    // kFamilyRanges is indexed by family directly, so family must be one of the six real families.
    const FamilyRange r = kFamilyRanges[family];
    if (key < r.first || key > r.last)
        throw ToolError("key " + Hex(key) + " is outside the " + FamilyName(family) +
                        " family's range " + Hex(r.first) + "-" + Hex(r.last));
}

/* -------------------------------------------------------------------- query */

std::u16string Utf8ToUtf16(const std::string& s) {
    // Decodes strictly and re-encodes as UTF-16, throwing on a bad lead byte, a sequence cut off
    // by the end of the text, a bad continuation byte, an overlong form, a value above 0x10FFFF or
    // a surrogate.
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const uint8_t b = static_cast<uint8_t>(s[i]);
        uint32_t c;
        size_t len;
        if (b < 0x80) {
            c = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            len = 4;
        } else {
            throw ToolError("printer name is not valid UTF-8");
        }
        if (i + len > s.size()) throw ToolError("printer name is not valid UTF-8");
        for (size_t k = 1; k < len; k++) {
            const uint8_t t = static_cast<uint8_t>(s[i + k]);
            if ((t & 0xC0) != 0x80) throw ToolError("printer name is not valid UTF-8");
            c = (c << 6) | (t & 0x3F);
        }
        // Indexed by sequence length, kMin is the smallest code point each length may carry; e.g.
        // C0 80 decodes to 0 with length 2, below 0x80, and is rejected as overlong.
        static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            throw ToolError("printer name is not valid UTF-8");
        // Code points above the BMP become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += len;
    }
    return out;
}

/* "N=VALUE": the index and the text after '='. */
static std::pair<uint32_t, std::string> SplitAssignment(const std::string& text,
                                                        const char* option) {
    // Splits at the first '=', so the value may itself contain '='; e.g. "2=a=b" gives index 2 and
    // value "a=b", and the index is limited to 0..0xFFFF.
    const size_t eq = text.find('=');
    if (eq == std::string::npos)
        throw ToolError(std::string(option) + " '" + text + "': expected INDEX=VALUE");
    const uint32_t index = static_cast<uint32_t>(
        ParseNumber(text.substr(0, eq), 0, 0xFFFF, std::string(option) + " index"));
    return {index, text.substr(eq + 1)};
}

void Query::SetInt(uint32_t index, int32_t value) {
    // Growing with zeros means every index below the highest one set reads as 0.
    if (ints.size() <= index) ints.resize(index + 1, 0);
    ints[index] = value;
}

void Query::SetString(uint32_t index, const std::string& text) {
    // strings and isNull grow together and stay the same length, which Record and Describe rely
    // on; slots created here but never set stay NULL.
    if (strings.size() <= index) {
        strings.resize(index + 1);
        isNull.resize(index + 1, true);
    }
    strings[index] = text;
    isNull[index] = false;
}

Query Query::FromArgs(const QueryArgs& args) {
    // Assignments are applied in order, ints, then --int-count, then -s, then --null-string, so a
    // later assignment to the same index wins and --null-string overrides -s.
    Query q;
    for (const std::string& a : args.ints) {
        const auto [index, value] = SplitAssignment(a, "-i");
        // The range INT32_MIN..0xFFFFFFFF admits both signed and unsigned spellings of a 32-bit
        // value; going through uint32_t, 0xFFFFFFFF and -1 both store -1.
        q.SetInt(index, static_cast<int32_t>(static_cast<uint32_t>(
                            ParseNumber(value, INT32_MIN, 0xFFFFFFFFll, "-i " + a))));
    }
    // A negative count means none was given; otherwise the list is padded with zeros to that
    // count, and it may not cut off a given index, e.g. -i 3=1 with --int-count 2 throws because
    // ints already has 4 entries.
    if (args.intCount >= 0) {
        if (static_cast<size_t>(args.intCount) < q.ints.size())
            throw ToolError("--int-count " + std::to_string(args.intCount) +
                            " is below the highest -i index given");
        q.ints.resize(static_cast<size_t>(args.intCount), 0);
    }
    for (const std::string& a : args.strings) {
        const auto [index, value] = SplitAssignment(a, "-s");
        q.SetString(index, value);
    }
    for (const std::string& a : args.nullStrings) {
        const uint32_t index =
            static_cast<uint32_t>(ParseNumber(a, 0, 0xFFFF, "--null-string index"));
        if (q.strings.size() <= index) {
            q.strings.resize(index + 1);
            q.isNull.resize(index + 1, true);
        }
        q.isNull[index] = true;
    }
    // printerGiven lets an empty name through, which still yields a non-null pointer to an empty
    // UTF-16 name in the record.
    if (args.printerGiven || !args.printer.empty()) {
        q.printer = Utf8ToUtf16(args.printer);
        q.hasPrinter = true;
    }
    return q;
}

DataBaseQuery Query::Record() {
    // The record points into this Query's vectors, so it stays valid only while the Query lives
    // and is not modified; each call rebuilds stringPtrs, replacing the pointers an earlier record
    // used.
    stringPtrs.clear();
    for (size_t i = 0; i < strings.size(); i++)
        stringPtrs.push_back(isNull[i] ? nullptr : strings[i].c_str());
    DataBaseQuery r;
    // The record never carries a handle; a printer is named only, and opening it is left to the
    // entry point, to Access or to ShapeOfAnswer.
    r.hPrinter = nullptr;
    r.dwReserved = 0;
    r.cStringParams = static_cast<DWORD>(stringPtrs.size());
    r.ppStringParams = stringPtrs.empty() ? nullptr : stringPtrs.data();
    r.cIntParams = static_cast<DWORD>(ints.size());
    r.pIntParams = ints.empty() ? nullptr : ints.data();
    /* UTF-16 either way: char16_t on Linux, Windows' 16-bit wchar_t there */
    r.pPrinterName = hasPrinter ? reinterpret_cast<const ZEL_WCHAR*>(printer.c_str()) : nullptr;
    return r;
}

std::string Query::Describe() const {
    // Only non-zero integers are listed but every string slot is, e.g. ints {0, 5} and strings
    // {NULL} give "i1=5 s0=NULL (2 integer, 1 string parameters)".
    std::string s;
    for (size_t i = 0; i < ints.size(); i++)
        if (ints[i] != 0) s += (s.empty() ? "" : " ") + ("i" + std::to_string(i)) + "=" +
                               std::to_string(ints[i]);
    for (size_t i = 0; i < strings.size(); i++) {
        s += s.empty() ? "" : " ";
        s += "s" + std::to_string(i) + "=" + (isNull[i] ? "NULL" : "\"" + strings[i] + "\"");
    }
    if (!s.empty()) s += " ";
    s += "(" + std::to_string(ints.size()) + " integer, " + std::to_string(strings.size()) +
         " string parameters";
    if (hasPrinter) s += ", a printer by name";
    return s + ")";
}

/* ----------------------------------------------------------------- database */

static const ZEL_ACCESS_FN kExported[6] = {ZEL_AccessRootDataBase, ZEL_AccessDrvDataBase,
                                           ZEL_AccessLMDataBase,   ZEL_AccessMntDataBase,
                                           ZEL_AccessPADataBase,   ZEL_AccessSMDataBase};

int32_t Database::Access(int family, DWORD key, const DataBaseQuery* q, DWORD cbBuf, void* pBuf,
                         DWORD* pcbNeeded) const {
    // The six real families go to the exported entry point for the shipped database, or to
    // AccessDataBase on the compiled image; every other family value takes the internal path
    // below.
    if (family >= 0 && family < 6) {
        if (shipped) return kExported[family](key, q, cbBuf, pBuf, pcbNeeded);
        return AccessDataBase(img, static_cast<Family>(family), key, q, cbBuf, pBuf, pcbNeeded);
    }
    /* An internal key: no entry point takes it, so lookup then read, as the
    ** Drv handlers do, with the printer opened as an entry point would. */
    DataBaseQuery work = *q;
    bool opened = false;
    // A printer is opened only when the caller gave a name but no handle, and only a handle opened
    // here is closed afterwards, so the read below runs while it is open.
    if (q->hPrinter == nullptr && q->pPrinterName != nullptr) {
        opened = PlatformOpenPrinter(q->pPrinterName, &work.hPrinter);
        if (!opened) work.hPrinter = nullptr;
    }
    LeafNode leaf;
    int32_t rc = ResolveKey(img, key, &work, &leaf);
    // The value is read only after the lookup succeeded; otherwise the lookup's result code is
    // returned as it is.
    if (rc == DBR_OK) rc = ReadLeafValue(img, &work, cbBuf, pBuf, pcbNeeded, &leaf);
    if (opened) PlatformClosePrinter(work.hPrinter);
    return rc;
}

Database OpenDatabase(const std::string& imagePath) {
    // An empty path selects the image built into the tool; any other path is compiled from its
    // description.
    if (!imagePath.empty()) return CompileDatabase(imagePath);
    Database db;
    db.img = &kShippedImage;
    db.shipped = true;
    db.name = "the shipped database";
    return db;
}

/* ------------------------------------------------------------------- routes */

static const OptionListRow kOptionLists[] = {
    {0x100C, 4, false, 4, {0x500C, 0x500B}, 0x5003},
    {0x100D, 4, true, 4, {0x500C, 0x500B}, 0x5003},
    {0x100E, 5, false, -1, {}, 0x5004},
    {0x100F, 5, true, -1, {}, 0x5004},
    {0x1010, 28, false, 28, {0x500E}, -1},
    {0x1011, 28, false, 28, {0x500E}, -1},
    {0x1012, 7, false, -1, {}, 0x5002},
    {0x1013, 7, true, -1, {}, 0x5002},
    {0x1014, -1, false, -1, {}, 0x500D},
    {0x1016, -1, false, 8, {0x5006, 0x5007}, 0x5005},
    {0x1017, -1, false, -1, {}, 0x5005},
};

const OptionListRow* FindOptionListRow(uint16_t key) {
    // A linear search; keys without a row, such as 0x1015, give nullptr.
    for (const OptionListRow& r : kOptionLists)
        if (r.key == key) return &r;
    return nullptr;
}

Route RouteOf(int family, uint16_t key) {
    // Only Drv keys have special routes: 0x100C to 0x1017 except 0x1015 are option lists, 0x1018
    // to 0x101D composites and 0x101E the parameter set; everything else is ordinary.
    if (family != FAMILY_DRV) return ROUTE_ORDINARY;
    if (key >= 0x100C && key <= 0x1017 && key != 0x1015) return ROUTE_OPTION_LIST;
    if (key >= 0x1018 && key <= 0x101D) return ROUTE_COMPOSITE;
    if (key == 0x101E) return ROUTE_PARAMETER_SET;
    return ROUTE_ORDINARY;
}

const char* ShapeName(Shape s) {
    switch (s) {
    case SHAPE_NUMBERS: return "numbers";
    case SHAPE_TEXT: return "text";
    case SHAPE_BYTES: return "bytes";
    case SHAPE_AREA: return "printable area";
    case SHAPE_OPTION_LIST: return "option list";
    case SHAPE_PARAMETER_SET: return "parameter set";
    default: return "unknown";
    }
}

Shape ShapeOfLeaf(Node leaf) {
    // All five integer widths display as numbers; computed leaves are told apart by comparing
    // NodeCount with the COMPUTED_ values, and anything unrecognised is unknown and later shown as
    // plain hex.
    switch (NodeKindOf(leaf)) {
    case NODE_BYTES: return SHAPE_BYTES;
    case NODE_INT32:
    case NODE_INT8:
    case NODE_INT16:
    case NODE_UINT8:
    case NODE_UINT16: return SHAPE_NUMBERS;
    case NODE_TEXT: return SHAPE_TEXT;
    case NODE_COMPUTED:
        switch (NodeCount(leaf)) {
        case COMPUTED_PAGE_FORMAT_COMMAND:
        case COMPUTED_CLOCK_COMMAND: return SHAPE_BYTES;
        case COMPUTED_CUSTOM_AREA:
        case COMPUTED_PAPER_AREA: return SHAPE_AREA;
        case COMPUTED_PAGE_LENGTH: return SHAPE_NUMBERS;
        default: return SHAPE_UNKNOWN;
        }
    default: return SHAPE_UNKNOWN;
    }
}

Shape ShapeOfAnswer(const Database& db, int family, uint16_t key, Query& query) {
    // Special routes get their shape from the key alone; ordinary keys are resolved in db.img with
    // the same query, so branches that depend on parameters pick the same leaf the answer will
    // come from.
    switch (RouteOf(family, key)) {
    case ROUTE_OPTION_LIST: return SHAPE_OPTION_LIST;
    case ROUTE_COMPOSITE: return SHAPE_BYTES;
    case ROUTE_PARAMETER_SET: return SHAPE_PARAMETER_SET;
    case ROUTE_ORDINARY: break;
    }
    DataBaseQuery q = query.Record();
    bool opened = false;
    // Record never sets a handle, so a named printer is always opened here, and closed again right
    // after the lookup.
    if (q.pPrinterName != nullptr) {
        opened = PlatformOpenPrinter(q.pPrinterName, &q.hPrinter);
        if (!opened) q.hPrinter = nullptr;
    }
    LeafNode leaf;
    const int32_t rc = ResolveKey(db.img, key, &q, &leaf);
    if (opened) PlatformClosePrinter(q.hPrinter);
    return rc == DBR_OK ? ShapeOfLeaf(leaf) : SHAPE_UNKNOWN;
}

/* ------------------------------------------------------------------ answers */

static const DWORD kUnwritten = 0xFFFFFFFFu;

Answer Ask(const Database& db, int family, uint16_t key, Query& query, int64_t buffer,
           bool withShape) {
    // With buffer >= 0 a single call is made with exactly that buffer size; with a negative buffer
    // the size is probed first and the value then read into a buffer of exactly the reported size.
    Answer a;
    if (withShape) a.shape = ShapeOfAnswer(db, family, key, query);
    const DataBaseQuery q = query.Record();
    DWORD size = kUnwritten;
    DWORD length = 0; /* bytes of the value, when the call succeeded */
    std::vector<uint8_t> buf;
    if (buffer >= 0) {
        // The extra byte keeps the vector non-empty, so even a buffer of size 0 passes a real
        // pointer.
        buf.assign(static_cast<size_t>(buffer) + 1, 0);
        a.rc = db.Access(family, key, &q, static_cast<DWORD>(buffer), buf.data(), &size);
        if (a.rc == DBR_OK) {
            length = size;
            if (size == kUnwritten) { /* the option-list handler leaves it: ask for the size */
                DWORD probe = kUnwritten;
                // A zero-byte probe; any result other than DBR_MORE_DATA leaves the length at 0.
                length = db.Access(family, key, &q, 0, nullptr, &probe) == DBR_MORE_DATA
                             ? probe
                             : 0;
            }
            // Never keeps more bytes than the caller's buffer could hold, whatever size was
            // reported.
            length = std::min<DWORD>(length, static_cast<DWORD>(buffer));
        }
    } else {
        a.rc = db.Access(family, key, &q, 0, nullptr, &size);
        // Only DBR_MORE_DATA leads to the second call; any other first result, including DBR_OK,
        // ends with no bytes.
        if (a.rc == DBR_MORE_DATA) {
            const DWORD need = size;
            buf.assign(static_cast<size_t>(need) + 1, 0);
            // Reset so that the check below can tell whether the second call wrote a size.
            size = kUnwritten;
            a.rc = db.Access(family, key, &q, need, buf.data(), &size);
            // An unwritten size falls back to the probed need; e.g. need 12 with a written size of
            // 8 keeps 8 bytes.
            if (a.rc == DBR_OK) length = size == kUnwritten ? need : std::min(size, need);
        }
    }
    // sizeWritten is false when the last call left size untouched, which ValueJson shows as null.
    a.sizeWritten = size != kUnwritten;
    a.size = size;
    if (a.rc == DBR_OK) a.bytes.assign(buf.begin(), buf.begin() + length);
    return a;
}

/* ---------------------------------------------------------------- rendering */

static uint32_t Le32(const uint8_t* p) {
    // Little-endian; the last byte is widened before its 24-bit shift so the shift is done
    // unsigned.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

static std::vector<int32_t> Words(const std::vector<uint8_t>& b) {
    std::vector<int32_t> w;
    // A trailing remainder of one to three bytes is dropped, e.g. 10 bytes give 2 words.
    for (size_t i = 0; i + 4 <= b.size(); i += 4) w.push_back(static_cast<int32_t>(Le32(&b[i])));
    return w;
}

/* A printable rendering of 8-bit text, in the description language's escapes. */
static std::string Quote(const uint8_t* p, size_t n) {
    // Quote and backslash are escaped, newline and tab use their short escapes, and every other
    // byte outside 0x20..0x7E becomes \xHH.
    std::string s = "\"";
    char buf[8];
    for (size_t i = 0; i < n; i++) {
        const uint8_t c = p[i];
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c == '\n') {
            s += "\\n";
        } else if (c == '\t') {
            s += "\\t";
        } else if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            s += buf;
        }
    }
    return s + "\"";
}

/* One piece of a byte string: an escape sequence or a run of plain data. */
struct Piece {
    // offset and length cover the whole piece in the buffer; dataOffset and dataLength cover only
    // its payload.
    size_t offset = 0, length = 0;
    std::string name;   /* "ESC ( a", "ESC @", "data" */
    size_t dataOffset = 0, dataLength = 0;
    // Set when the declared payload length runs past the end of the buffer, or when the length
    // bytes themselves are missing.
    bool truncated = false;
};

static std::vector<Piece> SplitCommands(const std::vector<uint8_t>& b) {
    // Three forms: ESC ( or ESC [ with a letter, a 2-byte little-endian length and that many data
    // bytes; ESC with one byte; and a run of data up to the next ESC; e.g. 1B 28 61 03 00 01 02 03
    // is "ESC ( a" with 3 data bytes and length 8.
    std::vector<Piece> out;
    const size_t n = b.size();
    size_t i = 0;
    while (i < n) {
        Piece p;
        p.offset = i;
        // A lone ESC in the last byte fails this test and becomes a one-byte data piece.
        if (b[i] == 0x1B && i + 1 < n) {
            const uint8_t c = b[i + 1];
            if ((c == '(' || c == '[') && i + 2 < n) {
                p.name = std::string("ESC ") + static_cast<char>(c) + " ";
                const uint8_t letter = b[i + 2];
                if (letter >= 0x21 && letter < 0x7F) p.name += static_cast<char>(letter);
                else p.name += Hex(letter, 2);
                // Five bytes are needed to reach the length field; without them the rest of the
                // buffer is one truncated piece with no payload.
                if (i + 5 <= n) {
                    const size_t len = b[i + 3] | (b[i + 4] << 8);
                    p.dataOffset = i + 5;
                    // The payload is clipped to what remains, e.g. a declared length of 10 with 4
                    // bytes left gives dataLength 4 and truncated set.
                    p.dataLength = std::min(len, n - (i + 5));
                    p.truncated = p.dataLength < len;
                    p.length = 5 + p.dataLength;
                } else {
                    p.truncated = true;
                    p.length = n - i;
                }
            } else {
                p.name = "ESC ";
                if (c >= 0x21 && c < 0x7F) p.name += static_cast<char>(c);
                else p.name += Hex(c, 2);
                p.length = 2;
            }
        } else {
            // A data run always takes at least one byte, so every piece has a length of at least 1
            // and the outer loop always advances.
            size_t j = i + 1;
            while (j < n && b[j] != 0x1B) j++;
            p.name = "data";
            p.length = j - i;
            p.dataOffset = i;
            p.dataLength = p.length;
        }
        out.push_back(p);
        i += p.length;
    }
    return out;
}

/* Plain data as text where it reads as text, else hex. */
static std::string DataText(const uint8_t* p, size_t n) {
    // Only runs of at least 4 bytes, all printable or newline, read as text; tab counts as
    // unprintable here, and shorter runs are always hex, e.g. "AB" shows as 41 42.
    size_t printable = 0;
    for (size_t i = 0; i < n; i++)
        if ((p[i] >= 0x20 && p[i] < 0x7F) || p[i] == '\n') printable++;
    if (n >= 4 && printable == n) return Quote(p, n);
    return HexBytes(p, n);
}

static std::string FormatBytes(const std::vector<uint8_t>& b) {
    // One line per piece with its offset right-aligned in four columns, then the whole value again
    // as hex.
    std::string s;
    char head[32];
    for (const Piece& p : SplitCommands(b)) {
        std::snprintf(head, sizeof head, "  %4zu  ", p.offset);
        s += head;
        if (p.name == "data") {
            s += "data " + DataText(&b[p.dataOffset], p.dataLength) + "\n";
            continue;
        }
        s += p.name;
        // Length-prefixed commands set a payload position even for a zero length, which shows as
        // "0 data bytes"; plain ESC pieces set neither and show just their name.
        if (p.dataOffset != 0 || p.dataLength != 0) {
            s += ", " + std::to_string(p.dataLength) + " data byte" +
                 (p.dataLength == 1 ? "" : "s");
            if (p.dataLength > 0) s += ": " + DataText(&b[p.dataOffset], p.dataLength);
        }
        if (p.truncated) s += " (truncated)";
        s += "\n";
    }
    s += "  hex: " + HexBytes(b.data(), b.size()) + "\n";
    return s;
}

struct PartInfo {
    // One slice of a parameter-set record, with the table of known records in the image that it is
    // matched against.
    const char* name;
    size_t offset, size;
    const uint8_t* table;
    uint32_t count;
};

static std::vector<PartInfo> ParameterSetParts(const DataBaseImage* img) {
    // Four parts at fixed byte offsets 0, 48, 88 and 124; the tables come from the database's own
    // image, so record numbers follow the shipped or compiled database in use.
    return {
        {"A", 0, PARAMETER_SET_PART_A_SIZE, img->parameterSetPartA, img->parameterSetPartACount},
        {"B", 48, PARAMETER_SET_PART_B_SIZE, img->parameterSetPartB, img->parameterSetPartBCount},
        {"C", 88, PARAMETER_SET_PART_C_SIZE, img->parameterSetPartC, img->parameterSetPartCCount},
        {"D", 124, PARAMETER_SET_PART_D_SIZE, img->parameterSetPartD, img->parameterSetPartDCount},
    };
}

/* The number of the part table's first record equal to the bytes, or -1. */
static int64_t FindRecord(const PartInfo& part, const uint8_t* bytes) {
    // A missing table gives -1; records are compared by memcmp in order, so with duplicates the
    // lowest number is reported.
    if (part.table == nullptr) return -1;
    for (uint32_t r = 0; r < part.count; r++)
        if (std::memcmp(part.table + static_cast<size_t>(r) * part.size, bytes, part.size) == 0)
            return r;
    return -1;
}

static std::string FormatParameterSet(const DataBaseImage* img, const std::vector<uint8_t>& b) {
    // A value shorter than a full record is shown as raw hex only, since the parts could not be
    // matched.
    if (b.size() < PARAMETER_SET_RECORD_SIZE) return "  (short: " + HexBytes(b.data(), b.size()) + ")\n";
    std::string s;
    for (const PartInfo& part : ParameterSetParts(img)) {
        const int64_t r = FindRecord(part, &b[part.offset]);
        s += "  part " + std::string(part.name) + " (bytes " + std::to_string(part.offset) + "-" +
             std::to_string(part.offset + part.size - 1) + "): " +
             (r >= 0 ? "record " + std::to_string(r) : std::string("no record of the table")) +
             "\n";
        // Each part's bytes are listed 16 per line, the last line holding what is left.
        for (size_t i = 0; i < part.size; i += 16)
            s += "    " + HexBytes(&b[part.offset + i], std::min<size_t>(16, part.size - i)) + "\n";
    }
    s += "  bytes 172-191: not written by the library\n";
    return s;
}

std::string FormatValue(const Database& db, const Answer& a) {
    const std::vector<uint8_t>& b = a.bytes;
    // Every rendering starts with the shape and byte count, then a body chosen by shape; an
    // unknown shape falls through to the hex line at the end.
    std::string s = std::string("value: ") + ShapeName(a.shape) + ", " +
                    std::to_string(b.size()) + " bytes\n";
    char line[96];
    switch (a.shape) {
    case SHAPE_NUMBERS: {
        const std::vector<int32_t> w = Words(b);
        for (size_t i = 0; i < w.size(); i++) {
            // Each word is shown as a signed decimal and as its eight-digit hex bit pattern.
            std::snprintf(line, sizeof line, "  [%zu] %11d  0x%08X\n", i, w[i],
                          static_cast<uint32_t>(w[i]));
            s += line;
        }
        return s;
    }
    case SHAPE_AREA: {
        static const char* const kFields[4] = {"left", "width", "top", "length"};
        const std::vector<int32_t> w = Words(b);
        for (size_t i = 0; i < w.size(); i++) {
            // Only the first four words get field names; any further words are labelled "?".
            std::snprintf(line, sizeof line, "  %-6s %11d\n", i < 4 ? kFields[i] : "?", w[i]);
            s += line;
        }
        return s;
    }
    case SHAPE_TEXT: {
        std::string text;
        for (size_t i = 0; i + 1 < b.size(); i += 2) {
            const uint16_t unit = static_cast<uint16_t>(b[i] | (b[i + 1] << 8));
            if (unit == 0) break;
            if (unit < 0x80) text += static_cast<char>(unit);
            else text += "?";
        }
        return s + "  " + Quote(reinterpret_cast<const uint8_t*>(text.data()), text.size()) + "\n";
    }
    case SHAPE_BYTES: return s + FormatBytes(b);
    case SHAPE_OPTION_LIST: {
        s += "  #    item       info1       info2       info3     default\n";
        // Records are 20 bytes of five little-endian int32 fields; a partial record at the end is
        // not shown.
        for (size_t r = 0; r + 20 <= b.size(); r += 20) {
            std::snprintf(line, sizeof line, "  %-3zu %5d %11d %11d %11d %11d\n", r / 20,
                          static_cast<int32_t>(Le32(&b[r])), static_cast<int32_t>(Le32(&b[r + 4])),
                          static_cast<int32_t>(Le32(&b[r + 8])),
                          static_cast<int32_t>(Le32(&b[r + 12])),
                          static_cast<int32_t>(Le32(&b[r + 16])));
            s += line;
        }
        return s;
    }
    case SHAPE_PARAMETER_SET: return s + FormatParameterSet(db.img, b);
    case SHAPE_UNKNOWN: break;
    }
    return s + "  " + HexBytes(b.data(), b.size()) + "\n";
}

std::string SummariseValue(const Database& db, const Answer& a) {
    // A failed call is summarised by its result name alone.
    if (a.rc != DBR_OK) return ResultName(a.rc);
    const std::vector<uint8_t>& b = a.bytes;
    std::string s;
    switch (a.shape) {
    case SHAPE_NUMBERS:
    case SHAPE_AREA:
        for (int32_t w : Words(b)) s += (s.empty() ? "" : " ") + std::to_string(w);
        return s;
    case SHAPE_TEXT: {
        std::string text;
        // Only the low byte of each unit is kept and the first zero low byte stops the text, so
        // unit 0x00E9 gives byte 0xE9, which Quote writes as \xE9.
        for (size_t i = 0; i + 1 < b.size() && b[i] != 0; i += 2) text += static_cast<char>(b[i]);
        return Quote(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    case SHAPE_OPTION_LIST:
        for (size_t r = 0; r + 20 <= b.size(); r += 20) {
            s += (s.empty() ? "" : " ") + std::to_string(static_cast<int32_t>(Le32(&b[r])));
            // A "*" follows each item whose default field is non-zero.
            if (Le32(&b[r + 16]) != 0) s += "*";
        }
        return s.empty() ? "(no items)" : s;
    case SHAPE_PARAMETER_SET:
        // A short record breaks out to the plain hex summary at the end.
        if (b.size() < PARAMETER_SET_RECORD_SIZE) break;
        for (const PartInfo& part : ParameterSetParts(db.img)) {
            const int64_t r = FindRecord(part, &b[part.offset]);
            // Produces e.g. "A3 B0 C? D1", with "?" for a part matching no record of its table.
            s += (s.empty() ? "" : " ") + std::string(part.name) +
                 (r >= 0 ? std::to_string(r) : std::string("?"));
        }
        return s;
    default: break;
    }
    // An empty value is written "(empty)" rather than as nothing.
    return b.empty() ? "(empty)" : HexBytes(b.data(), b.size());
}

std::string ValueJson(const Database& db, const Answer& a, const std::string& family,
                      uint16_t key) {
    // ordered_json keeps the keys in insertion order; "shape", "hex" and "value" appear only for
    // DBR_OK, and the text is pretty-printed with an indent of 2.
    nlohmann::ordered_json j;
    j["family"] = family;
    j["key"] = Hex(key);
    j["result"] = ResultName(a.rc);
    j["code"] = a.rc;
    j["size"] = a.sizeWritten ? nlohmann::ordered_json(a.size) : nlohmann::ordered_json(nullptr);
    if (a.rc == DBR_OK) {
        const std::vector<uint8_t>& b = a.bytes;
        j["shape"] = ShapeName(a.shape);
        j["hex"] = HexBytes(b.data(), b.size(), "");
        switch (a.shape) {
        case SHAPE_NUMBERS: j["value"] = Words(b); break;
        case SHAPE_AREA: {
            const std::vector<int32_t> w = Words(b);
            // A printable area gets named fields only when exactly four words came back; otherwise
            // only its hex is given.
            if (w.size() == 4)
                j["value"] = {{"left", w[0]}, {"width", w[1]}, {"top", w[2]}, {"length", w[3]}};
            break;
        }
        case SHAPE_TEXT: {
            std::string text;
            for (size_t i = 0; i + 1 < b.size() && b[i] != 0; i += 2)
                text += static_cast<char>(b[i] < 0x80 ? b[i] : '?');
            j["value"] = text;
            break;
        }
        case SHAPE_BYTES: {
            nlohmann::ordered_json pieces = nlohmann::ordered_json::array();
            for (const Piece& p : SplitCommands(b)) {
                nlohmann::ordered_json e;
                e["offset"] = p.offset;
                e["command"] = p.name;
                // "bytes" covers the whole piece with its header, while "data" is just the
                // payload, an empty string for plain ESC pieces.
                e["bytes"] = HexBytes(&b[p.offset], p.length, "");
                e["data"] = HexBytes(b.data() + p.dataOffset, p.dataLength, "");
                if (p.truncated) e["truncated"] = true;
                pieces.push_back(e);
            }
            j["value"] = pieces;
            break;
        }
        case SHAPE_OPTION_LIST: {
            nlohmann::ordered_json recs = nlohmann::ordered_json::array();
            for (size_t r = 0; r + 20 <= b.size(); r += 20)
                recs.push_back({{"item", static_cast<int32_t>(Le32(&b[r]))},
                                {"info1", static_cast<int32_t>(Le32(&b[r + 4]))},
                                {"info2", static_cast<int32_t>(Le32(&b[r + 8]))},
                                {"info3", static_cast<int32_t>(Le32(&b[r + 12]))},
                                {"default", static_cast<int32_t>(Le32(&b[r + 16]))}});
            j["value"] = recs;
            break;
        }
        case SHAPE_PARAMETER_SET: {
            // A short record keeps its shape and hex but gets no "value".
            if (b.size() < PARAMETER_SET_RECORD_SIZE) break;
            nlohmann::ordered_json parts;
            for (const PartInfo& part : ParameterSetParts(db.img)) {
                const int64_t r = FindRecord(part, &b[part.offset]);
                parts[part.name] = {{"offset", part.offset},
                                    {"size", part.size},
                                    {"record", r >= 0 ? nlohmann::ordered_json(r) : nullptr},
                                    {"hex", HexBytes(&b[part.offset], part.size, "")}};
            }
            j["value"] = parts;
            break;
        }
        case SHAPE_UNKNOWN: break;
        }
    }
    return j.dump(2);
}

} // namespace zeldb_cli
