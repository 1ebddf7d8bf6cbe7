/*
** query_record.cpp - the query record built from the command line: integer
** and string parameters, NULL entries, the printer's name as UTF-16.  A
** Query owns every array and string its DataBaseQuery points to.  Each
** parameter is set once: a second -i of the same integer parameter, or a
** second -s or --null-string of the same string parameter (by number or by
** name), is an error naming both, never a silent choice.
*/
#include "tools/cli/shared/cli.h"

#include "tools/common/echo.h"

namespace zel::cli {

using namespace zel;

// Each lead byte sets the sequence length and its payload bits, and each continuation byte adds
// six more bits. A bad lead byte, a cut-off sequence or a wrong continuation byte throws.
std::u16string Utf8ToUtf16(const std::string& s) {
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
        // kMin is the smallest code point each length may carry, which refuses overlong forms: C0
        // 80 decodes to 0, below 0x80, and throws. Surrogates and values past 0x10FFFF throw too.
        static const uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            throw ToolError("printer name is not valid UTF-8");
        // A code point above the BMP becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600,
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

std::string Utf16ToUtf8(const ZEL_WCHAR* s) {
    std::string out;
    // A null pointer yields an empty string; otherwise the text ends at the first 0 unit.
    if (s == nullptr) return out;
    for (size_t i = 0; s[i] != 0; i++) {
        uint32_t c = static_cast<uint16_t>(s[i]);
        // A high surrogate joins only a following low one. Reading s[i + 1] stays inside the text,
        // because a nonzero unit is never the terminator.
        if (c >= 0xD800 && c <= 0xDBFF && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<uint16_t>(s[i + 1]) - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

/* "N=VALUE": the index and the text after '='. */
/* The index may be a parameter symbol of the description in use. */
static std::pair<uint32_t, std::string> SplitAssignment(const std::string& text, const char* option,
                                                        bool stringOption, const Names* names) {
    // Only the first '=' splits, so "2=a=b" gives index 2 and value "a=b".
    const size_t eq = text.find('=');
    if (eq == std::string::npos)
        throw ToolError(std::string(option) + " '" + EchoText(text) + "': expected INDEX=VALUE");
    const std::string what = std::string(option) + " index";
    const Names none;
    bool isString = stringOption;
    // The option's kind is the default, which a named parameter or an iN/sN prefix may override.
    const uint32_t index =
        ParamArg(text.substr(0, eq), names ? *names : none, stringOption, &isString, what);
    // A kind that disagrees with the option is refused, so "-i s1=5" throws "-i index: s1 is a
    // string parameter".
    if (isString != stringOption)
        throw ToolError(what + ": " + EchoText(text.substr(0, eq)) + " is " +
                        (isString ? "a string" : "an integer") + " parameter");
    return {index, text.substr(eq + 1)};
}

void Query::SetInt(uint32_t index, int32_t value) {
    // An index past the end grows the list with zeros, so -i 3=7 alone gives {0, 0, 0, 7}.
    if (ints.size() <= index) ints.resize(index + 1, 0);
    ints[index] = value;
}

void Query::SetString(uint32_t index, const std::string& text) {
    // Entries added by growth start as NULL; only the set index becomes a real string.
    if (strings.size() <= index) {
        strings.resize(index + 1);
        isNull.resize(index + 1, true);
    }
    strings[index] = text;
    isNull[index] = false;
}

namespace {

/* Which option set each parameter, to name both when one is set twice. */
class SetOnce {
public:
    SetOnce(bool isString, const Names* names) : isString_(isString), names_(names) {}
    void Claim(uint32_t index, const std::string& option) {
        // The first option to claim an index is kept. A second one throws, naming the new option,
        // the parameter and the first option.
        const auto [it, fresh] = given_.emplace(index, option);
        if (fresh) return;
        std::string what =
            std::string(isString_ ? "string" : "integer") + " parameter " + std::to_string(index);
        const ParamSymbol* p = names_ ? names_->Param(isString_, index) : nullptr;
        if (p != nullptr) what += " (" + p->name + ")";
        throw ToolError(option + " sets " + what + " again: " + it->second + " set it already");
    }

private:
    bool isString_;
    const Names* names_;
    std::map<uint32_t, std::string> given_;
};

} // namespace

Query Query::FromArgs(const QueryArgs& args, const Names* names) {
    Query q;
    // Integer and string indices are tracked apart, so -i 3 and -s 3 never clash, while -s 3 and
    // --null-string 3 do.
    SetOnce intsGiven(false, names), stringsGiven(true, names);
    for (const std::string& a : args.ints) {
        const auto [index, value] = SplitAssignment(a, "-i", false, names);
        intsGiven.Claim(index, "-i " + EchoText(a));
        // The value may run from INT32_MIN up to 0xFFFFFFFF, and the uint32 cast stores 0xFFFFFFFF
        // as -1.
        q.SetInt(index, static_cast<int32_t>(static_cast<uint32_t>(
                            ParseNumber(value, INT32_MIN, 0xFFFFFFFFll, "-i " + EchoText(a)))));
    }
    // A negative intCount leaves the list as the -i options made it. Otherwise, for example, -i
    // 5=1 makes six entries, so --int-count 4 throws and --int-count 8 pads with zeros to eight.
    if (args.intCount >= 0) {
        if (static_cast<size_t>(args.intCount) < q.ints.size())
            throw ToolError("--int-count " + std::to_string(args.intCount) +
                            " is below the highest -i index given");
        q.ints.resize(static_cast<size_t>(args.intCount), 0);
    }
    for (const std::string& a : args.strings) {
        const auto [index, value] = SplitAssignment(a, "-s", true, names);
        stringsGiven.Claim(index, "-s " + EchoText(a));
        q.SetString(index, value);
    }
    for (const std::string& a : args.nullStrings) {
        const Names none;
        bool isString = true;
        const uint32_t index =
            ParamArg(a, names ? *names : none, true, &isString, "--null-string index");
        stringsGiven.Claim(index, "--null-string " + EchoText(a));
        // A NULL past the end grows the list as SetString does, with every new entry NULL.
        if (q.strings.size() <= index) {
            q.strings.resize(index + 1);
            q.isNull.resize(index + 1, true);
        }
        q.isNull[index] = true;
    }
    // A printer given explicitly but empty still sets hasPrinter, so the record carries an empty
    // name rather than nullptr.
    if (args.printerGiven || !args.printer.empty()) {
        q.printer = Utf8ToUtf16(args.printer);
        q.hasPrinter = true;
    }
    return q;
}

DataBaseQuery Query::Record() {
    // The pointer list is rebuilt from the current strings on each call. The returned record
    // points into this Query's vectors and strings, so it is valid only while the Query lives
    // unchanged.
    stringPtrs.clear();
    for (size_t i = 0; i < strings.size(); i++)
        stringPtrs.push_back(isNull[i] ? nullptr : strings[i].c_str());
    DataBaseQuery r;
    r.hPrinter = nullptr;
    r.dwReserved = 0;
    r.cStringParams = static_cast<DWORD>(stringPtrs.size());
    // Empty lists are passed as nullptr with a count of 0, rather than as pointers to empty
    // storage.
    r.ppStringParams = stringPtrs.empty() ? nullptr : stringPtrs.data();
    r.cIntParams = static_cast<DWORD>(ints.size());
    r.pIntParams = ints.empty() ? nullptr : ints.data();
    /* UTF-16 either way: char16_t on Linux, Windows' 16-bit wchar_t there */
    r.pPrinterName = hasPrinter ? reinterpret_cast<const ZEL_WCHAR*>(printer.c_str()) : nullptr;
    return r;
}

std::string Query::Describe() const {
    std::string s;
    // Zero integers are left out of the list but still counted at the end, while every string,
    // NULL or not, is listed: ints {0, 5} and strings {"a"} give i1=5 s0="a" (2 integer, 1 string
    // parameters).
    for (size_t i = 0; i < ints.size(); i++)
        if (ints[i] != 0)
            s += (s.empty() ? "" : " ") + ("i" + std::to_string(i)) + "=" + std::to_string(ints[i]);
    for (size_t i = 0; i < strings.size(); i++) {
        s += s.empty() ? "" : " ";
        s += "s" + std::to_string(i) + "=" +
             (isNull[i] ? "NULL" : "\"" + EchoText(strings[i]) + "\"");
    }
    if (!s.empty()) s += " ";
    s += "(" + std::to_string(ints.size()) + " integer, " + std::to_string(strings.size()) +
         " string parameters";
    if (hasPrinter) s += ", a printer by name";
    return s + ")";
}

} // namespace zel::cli
