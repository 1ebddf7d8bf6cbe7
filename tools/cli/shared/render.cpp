/*
** render.cpp - an answer's value for people (several lines), as one line
** (tables, diff) and as JSON.  Byte strings are split into printer
** commands; a parameter set is shown with the part-table records it equals.
** Rendering reads only the answer's bytes and, for a parameter set, the
** image's part tables.
*/
#include "tools/cli/shared/json.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace zel::cli {

using namespace zel;

// Each option-list record is read as five little-endian 32-bit words at offsets 0, 4, 8, 12 and
// 16, stepping by this size; a partial record at the end is never shown.
static const size_t kOptionRecordSize = sizeof(OptionRecord);

// Splits the bytes into little-endian signed 32-bit words and drops a trailing 1 to 3 bytes, so 10
// bytes give 2 words.
static std::vector<int32_t> Words(const std::vector<uint8_t>& b) {
    std::vector<int32_t> w;
    for (size_t i = 0; i + 4 <= b.size(); i += 4)
        w.push_back(static_cast<int32_t>(ReadLE32(&b[i])));
    return w;
}

/* A printable rendering of 8-bit text, in the description language's escapes. */
static std::string Quote(const uint8_t* p, size_t n) {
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
            // Any other byte becomes a hex escape, so 0x07 gives \x07; the eight-byte buffer holds
            // those four characters and the terminator.
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            s += buf;
        }
    }
    return s + "\"";
}

/* One piece of a byte string: an escape sequence or a run of plain data. */
struct Piece {
    size_t offset = 0, length = 0;
    std::string name; /* "ESC ( a", "ESC @", "data" */
    size_t dataOffset = 0, dataLength = 0;
    bool truncated = false;
};

// Cuts the bytes into pieces that cover them end to end. ESC ( x or ESC [ x carries a
// little-endian 16-bit length and that much data. Any other ESC x is two bytes. Anything else runs
// to the next ESC. For example, 1B 28 61 03 00 41 42 is one piece "ESC ( a" of length 7, with 2 of
// its 3 data bytes, marked truncated.
static std::vector<Piece> SplitCommands(const std::vector<uint8_t>& b) {
    std::vector<Piece> out;
    const size_t n = b.size();
    size_t i = 0;
    while (i < n) {
        Piece p;
        p.offset = i;
        // A lone ESC as the last byte fails this test and becomes a one-byte "data" piece.
        if (b[i] == 0x1B && i + 1 < n) {
            const uint8_t c = b[i + 1];
            // ESC ( or ESC [ as the final two bytes has no letter, so it is named as a two-byte
            // escape here.
            if ((c == '(' || c == '[') && i + 2 < n) {
                p.name = std::string("ESC ") + static_cast<char>(c) + " ";
                const uint8_t letter = b[i + 2];
                if (letter >= 0x21 && letter < 0x7F)
                    p.name += static_cast<char>(letter);
                else
                    p.name += Hex(letter, 2);
                // The letter and length need five bytes in all. With fewer, the piece takes the
                // rest of the string, carries no data and is marked truncated.
                if (i + 5 <= n) {
                    const size_t len = ReadLE16(&b[i + 3]);
                    p.dataOffset = i + 5;
                    p.dataLength = std::min(len, n - (i + 5));
                    p.truncated = p.dataLength < len;
                    p.length = 5 + p.dataLength;
                } else {
                    p.truncated = true;
                    p.length = n - i;
                }
            } else {
                p.name = "ESC ";
                if (c >= 0x21 && c < 0x7F)
                    p.name += static_cast<char>(c);
                else
                    p.name += Hex(c, 2);
                p.length = 2;
            }
        } else {
            // The scan starts one past i, so every piece is at least one byte long and the outer
            // loop always advances.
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
    size_t printable = 0;
    for (size_t i = 0; i < n; i++)
        if ((p[i] >= 0x20 && p[i] < 0x7F) || p[i] == '\n') printable++;
    if (n >= 4 && printable == n) return Quote(p, n);
    return HexBytes(p, n);
}

// Prints one line per piece, its offset right-aligned in four columns, then the whole string in
// hex.
static std::string FormatBytes(const std::vector<uint8_t>& b) {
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
        // Both are zero only for pieces without a length field: a two-byte escape, or one whose
        // header was cut off at offset 0.
        if (p.dataOffset != 0 || p.dataLength != 0) {
            s +=
                ", " + std::to_string(p.dataLength) + " data byte" + (p.dataLength == 1 ? "" : "s");
            if (p.dataLength > 0) s += ": " + DataText(&b[p.dataOffset], p.dataLength);
        }
        if (p.truncated) s += " (truncated)";
        s += "\n";
    }
    s += "  hex: " + HexBytes(b.data(), b.size()) + "\n";
    return s;
}

// One part of a parameter-set record: its name, where its bytes lie in the record, and the image's
// table of records of that size with their count.
struct PartInfo {
    const char* name;
    size_t offset, size;
    const uint8_t* table;
    uint32_t count;
};

/* The record's parts as the library lays them out (ParameterSetParts,
** drv/drv.h), named A to D; a part whose table is absent has no records. */
static std::vector<PartInfo> RecordParts(const DataBaseImage* img) {
    static const char* const kNames[] = {"A", "B", "C", "D"};
    // Keeps one name for each part, so kNames can be indexed by part number.
    static_assert(sizeof kNames / sizeof kNames[0] == PARAMETER_SET_PARTS, "a name a part");
    ParameterSetPart parts[PARAMETER_SET_PARTS];
    ParameterSetParts(img, parts);
    std::vector<PartInfo> info;
    for (uint32_t p = 0; p < PARAMETER_SET_PARTS; p++)
        info.push_back({kNames[p], parts[p].offset, parts[p].size, parts[p].records,
                        parts[p].records != nullptr ? parts[p].count : 0});
    return info;
}

/* The number of the part table's first record equal to the bytes, or -1. */
static int64_t FindRecord(const PartInfo& part, const uint8_t* bytes) {
    if (part.table == nullptr) return -1;
    for (uint32_t r = 0; r < part.count; r++)
        if (std::memcmp(part.table + static_cast<size_t>(r) * part.size, bytes, part.size) == 0)
            return r;
    return -1;
}

// A value shorter than a whole record is shown only as hex. Otherwise each part is named with its
// byte range and matching record, then dumped in rows of 16 bytes: a 40-byte part gives rows of
// 16, 16 and 8.
static std::string FormatParameterSet(const DataBaseImage* img, const std::vector<uint8_t>& b) {
    if (b.size() < PARAMETER_SET_RECORD_SIZE)
        return "  (short: " + HexBytes(b.data(), b.size()) + ")\n";
    std::string s;
    const std::vector<PartInfo> parts = RecordParts(img);
    for (const PartInfo& part : parts) {
        const int64_t r = FindRecord(part, &b[part.offset]);
        s += "  part " + std::string(part.name) + " (bytes " + std::to_string(part.offset) + "-" +
             std::to_string(part.offset + part.size - 1) + "): " +
             (r >= 0 ? "record " + std::to_string(r) : std::string("no record of the table")) +
             "\n";
        for (size_t i = 0; i < part.size; i += 16)
            s += "    " + HexBytes(&b[part.offset + i], std::min<size_t>(16, part.size - i)) + "\n";
    }
    // The bytes from the end of the last part to the end of the record are reported as unwritten.
    const PartInfo& last = parts.back();
    s += "  bytes " + std::to_string(last.offset + last.size) + "-" +
         std::to_string(PARAMETER_SET_RECORD_SIZE - 1) + ": not written by the library\n";
    return s;
}

// Writes a header with the shape and byte count, then a layout chosen by shape. An unknown shape
// falls through to a plain hex dump.
std::string FormatValue(const Database& db, const Answer& a) {
    const std::vector<uint8_t>& b = a.bytes;
    std::string s =
        std::string("value: ") + ShapeName(a.shape) + ", " + std::to_string(b.size()) + " bytes\n";
    char line[96];
    switch (a.shape) {
    case SHAPE_NUMBERS: {
        const std::vector<int32_t> w = Words(b);
        for (size_t i = 0; i < w.size(); i++) {
            // Each word is shown signed and as unsigned hex, so -1 prints as -1 and 0xFFFFFFFF.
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
            // Words past the fourth have no field name and are labelled "?".
            std::snprintf(line, sizeof line, "  %-6s %11d\n", i < 4 ? kFields[i] : "?", w[i]);
            s += line;
        }
        return s;
    }
    case SHAPE_TEXT: {
        std::string text;
        // Reads little-endian 16-bit units up to the first zero unit. Units of 0x80 and above
        // print as "?", so 0x00E9 gives "?".
        for (size_t i = 0; i + 1 < b.size(); i += 2) {
            const uint16_t unit = ReadLE16(&b[i]);
            if (unit == 0) break;
            if (unit < 0x80)
                text += static_cast<char>(unit);
            else
                text += "?";
        }
        return s + "  " + Quote(reinterpret_cast<const uint8_t*>(text.data()), text.size()) + "\n";
    }
    case SHAPE_BYTES: return s + FormatBytes(b);
    case SHAPE_OPTION_LIST: {
        s += "  #    item       info1       info2       info3     default\n";
        for (size_t r = 0; r + kOptionRecordSize <= b.size(); r += kOptionRecordSize) {
            std::snprintf(line, sizeof line, "  %-3zu %5d %11d %11d %11d %11d\n",
                          r / kOptionRecordSize, static_cast<int32_t>(ReadLE32(&b[r])),
                          static_cast<int32_t>(ReadLE32(&b[r + 4])),
                          static_cast<int32_t>(ReadLE32(&b[r + 8])),
                          static_cast<int32_t>(ReadLE32(&b[r + 12])),
                          static_cast<int32_t>(ReadLE32(&b[r + 16])));
            s += line;
        }
        return s;
    }
    case SHAPE_PARAMETER_SET: return s + FormatParameterSet(db.img, b);
    case SHAPE_UNKNOWN: break;
    }
    return s + "  " + HexBytes(b.data(), b.size()) + "\n";
}

// Gives the value as one line for tables and diffs. A failed answer shows only its result name.
std::string SummariseValue(const Database& db, const Answer& a) {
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
        // Takes the first, low, byte of each two-byte unit and stops at the first unit whose low
        // byte is zero.
        for (size_t i = 0; i + 1 < b.size() && b[i] != 0; i += 2) text += static_cast<char>(b[i]);
        return Quote(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    case SHAPE_OPTION_LIST:
        for (size_t r = 0; r + kOptionRecordSize <= b.size(); r += kOptionRecordSize) {
            s += (s.empty() ? "" : " ") + std::to_string(static_cast<int32_t>(ReadLE32(&b[r])));
            // A nonzero default word marks the item, so items 3 and 5 with 5 as default give "3
            // 5*".
            if (ReadLE32(&b[r + 16]) != 0) s += "*";
        }
        return s.empty() ? "(no items)" : s;
    case SHAPE_PARAMETER_SET:
        // A short parameter set is summarised as hex below.
        if (b.size() < PARAMETER_SET_RECORD_SIZE) break;
        for (const PartInfo& part : RecordParts(db.img)) {
            const int64_t r = FindRecord(part, &b[part.offset]);
            // Each part shows its name and record number, or "?" when no record matches, as in "A0
            // B? C2 D1".
            s += (s.empty() ? "" : " ") + std::string(part.name) +
                 (r >= 0 ? std::to_string(r) : std::string("?"));
        }
        return s;
    default: break;
    }
    // Bytes and unknown shapes appear as hex, and no bytes as "(empty)".
    return b.empty() ? "(empty)" : HexBytes(b.data(), b.size());
}

// Builds the JSON value by shape. An area not of exactly four words, a short parameter set, bytes
// and unknown shapes all become one hex string.
Json ValueJson(const Database& db, const Answer& a) {
    const std::vector<uint8_t>& b = a.bytes;
    switch (a.shape) {
    case SHAPE_NUMBERS: return Words(b);
    case SHAPE_AREA: {
        const std::vector<int32_t> w = Words(b);
        if (w.size() != 4) break;
        return {{"left", w[0]}, {"width", w[1]}, {"top", w[2]}, {"length", w[3]}};
    }
    case SHAPE_TEXT: {
        std::string text;
        // Stops at the first zero unit. A unit with a nonzero high byte or a low byte of 0x80 or
        // more becomes '?'.
        for (size_t i = 0; i + 1 < b.size() && (b[i] != 0 || b[i + 1] != 0); i += 2)
            text += static_cast<char>(b[i + 1] == 0 && b[i] < 0x80 ? b[i] : '?');
        return text;
    }
    case SHAPE_OPTION_LIST: {
        Json records = Json::array();
        for (size_t r = 0; r + kOptionRecordSize <= b.size(); r += kOptionRecordSize)
            records.push_back({{"item", static_cast<int32_t>(ReadLE32(&b[r]))},
                               {"info1", static_cast<int32_t>(ReadLE32(&b[r + 4]))},
                               {"info2", static_cast<int32_t>(ReadLE32(&b[r + 8]))},
                               {"info3", static_cast<int32_t>(ReadLE32(&b[r + 12]))},
                               {"default", static_cast<int32_t>(ReadLE32(&b[r + 16]))}});
        return records;
    }
    case SHAPE_PARAMETER_SET: {
        if (b.size() < PARAMETER_SET_RECORD_SIZE) break;
        Json parts;
        for (const PartInfo& part : RecordParts(db.img)) {
            const int64_t r = FindRecord(part, &b[part.offset]);
            // Each part is an object keyed by its name; "record" is null when no table record
            // equals the part's bytes.
            parts[part.name] = {{"offset", part.offset},
                                {"size", part.size},
                                {"record", r >= 0 ? Json(r) : Json(nullptr)},
                                {"hex", HexBytes(&b[part.offset], part.size, "")}};
        }
        return parts;
    }
    case SHAPE_BYTES:
    case SHAPE_UNKNOWN: break;
    }
    return HexBytes(b.data(), b.size(), "");
}

// "size" is null when the answer wrote none. "shape" and "value" appear only for an OK result.
Json AnswerJson(const Database& db, const Answer& a) {
    Json j;
    j["result"] = ResultName(a.rc);
    j["code"] = a.rc;
    j["size"] = a.sizeWritten ? Json(a.size) : Json(nullptr);
    if (a.rc == DBR_OK) {
        j["shape"] = ShapeName(a.shape);
        j["value"] = ValueJson(db, a);
    }
    return j;
}

// Gives each piece of SplitCommands its offset, name, full bytes and data bytes as hex. The data
// string is empty for two-byte escapes, and "truncated" appears only when set.
Json CommandsJson(const std::vector<uint8_t>& b) {
    Json pieces = Json::array();
    for (const Piece& p : SplitCommands(b)) {
        Json e;
        e["offset"] = p.offset;
        e["command"] = p.name;
        e["hex"] = HexBytes(&b[p.offset], p.length, "");
        e["data"] = HexBytes(b.data() + p.dataOffset, p.dataLength, "");
        if (p.truncated) e["truncated"] = true;
        pieces.push_back(e);
    }
    return pieces;
}

} // namespace zel::cli
