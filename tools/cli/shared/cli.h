/*
** cli.h - the parts of the zeldb command-line tool that its subcommands share.
**
** The tool answers on stdout and nothing else; every error is one line on
** stderr.  Exit status: 0 the answer is DBR_OK (or what was asked for), 1 the
** library answered with another result (or, for diff, the databases differ),
** 2 bad usage, or input that cannot be read or output that cannot be
** written.  Errors inside the tool travel as ToolError exceptions up to the
** command runner (command_table.cpp), which prints them.
**
** A Database is either the image compiled into the library (queried through
** the exported functions) or an image compiled from a description (queried
** through zel::AccessDataBase).  The tool links the library's objects, so
** both paths run the library's own code.
**
** One concern a file, in shared/: numbers.cpp, families.cpp,
** query_record.cpp, names.cpp (the description's names and lines),
** database.cpp, routes.cpp (the library's route table), shapes.cpp,
** render.cpp, and tree_read.cpp, which reads trees for the commands in
** commands/ (query, explain, keys, tree, table, diff; commands.h is their
** door).  The report (report/) sits above the commands and draws with
** them.  ../command_list.cpp and commands/dsl_commands.cpp put the
** commands in the command table (command_table.h), which zeldbc shares.
*/
#ifndef ZELDB_TOOLS_CLI_CLI_H
#define ZELDB_TOOLS_CLI_CLI_H

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/query.h"
#include "drv/drv.h"
#include "engine/image.h"
#include "tools/cli/shared/diagnostics_format.h"
#include "tools/dsl/dsl.h"

namespace zel::cli {

using zel::DataBaseImage;
using zel::Node;

/* Exit statuses. */
enum { EXIT_ANSWER = 0, EXIT_RESULT = 1, EXIT_USAGE = 2 };

struct ToolError : std::runtime_error {
    explicit ToolError(const std::string& m) : std::runtime_error(m) {}
};

/* ---- the clock (clock.cpp) ---- */
/* The time report, table and diff evaluate clock leaves at, and its text. */
struct FixedClock {
    uint16_t year, month, day, hour, minute, second;
};
constexpr FixedClock kFixedClock = {2000, 1, 1, 0, 0, 0};
constexpr const char* kFixedClockText = "2000-01-01 00:00:00";
/* From now on, clock leaves answer kFixedClock. */
void HoldClock();

/* ---- numbers and names ---- */
std::string Hex(uint32_t v, int digits = 4); /* "0x1003" */
std::string HexBytes(const uint8_t* p, size_t n, const char* sep = " ");
std::string ResultName(int32_t rc); /* "DBR_NO_PARAM" */
/* Parses decimal or 0x hexadecimal into [lo, hi]; what names the value in
** the error message (and is shown as given: the caller escapes any user
** text in it), text is shown escaped and bounded. */
int64_t ParseNumber(const std::string& text, int64_t lo, int64_t hi, const std::string& what);
uint16_t ParseKey(const std::string& text);

/* ---- families ---- */
enum FamilyChoice { FAMILY_INTERNAL = -1 };
/* "root", "drv", "lm", "mnt", "pa", "sm" (any case). */
zel::Family ParseFamily(const std::string& text);
const char* FamilyName(int family);
/* The family whose range holds the key, or FAMILY_INTERNAL. */
int FamilyOfKey(uint16_t key);
/* Throws unless the family accepts the key. */
void RequireKeyInFamily(zel::Family family, uint16_t key);
/* True for one of the six names (any case). */
bool IsFamilyName(const std::string& text);
/* The family a command line asks the key in: familyText's when given (it
** must accept the key), else the family whose range holds the key; throws
** for a key of no family's range when familyText is empty. */
zel::Family FamilyForKey(const std::string& familyText, uint16_t key);

class Names;

/* ---- the query record ---- */
struct QueryArgs {
    std::vector<std::string> ints;        /* -i N=V */
    std::vector<std::string> strings;     /* -s N=TEXT */
    std::vector<std::string> nullStrings; /* --null-string N */
    int64_t intCount = -1;                /* --int-count */
    std::string printer;                  /* --printer */
    bool printerGiven = false;            /* even when the name is empty */
};

/* Owns the arrays and strings that a DataBaseQuery points to. */
struct Query {
    std::vector<int32_t> ints;
    std::vector<std::string> strings;
    std::vector<bool> isNull;
    std::vector<const char*> stringPtrs;
    std::u16string printer;
    bool hasPrinter = false;

    /* names resolves symbolic parameters (-i paper_code=9); may be null. */
    static Query FromArgs(const QueryArgs& args, const Names* names = nullptr);
    void SetInt(uint32_t index, int32_t value); /* grows the array with zeros */
    void SetString(uint32_t index, const std::string& text);
    /* The record; valid while this object lives and is not changed. */
    DataBaseQuery Record();
    std::string Describe() const; /* "i28=9 s1=\"BK\" (29 integer, 2 string parameters)" */
};

std::u16string Utf8ToUtf16(const std::string& s);
/* A record's printer name (16-bit units up to the first 0) as UTF-8; a
** lone surrogate becomes U+FFFD. */
std::string Utf16ToUtf8(const ZEL_WCHAR* s);

/* ---- the author's names ---- */
/* The names and source lines a description gave: node names and where each
** node was written, key and parameter symbols.  Every lookup falls back to
** numbers when the description gave nothing (or the image came without its
** text). */
class Names {
public:
    Names() = default;
    explicit Names(std::shared_ptr<const zel::CompiledImage> compiled);

    /* "paper (shipped.zdl:48)"; "shipped.zdl:52" for an unnamed node the
    ** text wrote; "node 9" when the text is unknown or the compiler made it. */
    std::string Node(uint32_t number) const;
    std::string NodeName(uint32_t number) const; /* "paper", or "" */
    std::string Where(uint32_t number) const;    /* "shipped.zdl:48", or "" */
    /* The file's own name and the line that wrote the node; false when unknown. */
    bool Location(uint32_t number, std::string* file, int* line) const;
    int64_t NodeNamed(const std::string& name) const; /* node number, or -1 */

    const zel::KeySymbol* Key(uint16_t key) const; /* or null */
    const zel::KeySymbol* KeyNamed(const std::string& name) const;
    /* "paper_size (0x1003)", or "0x1003" */
    std::string KeyText(uint16_t key) const;

    const zel::ParamSymbol* Param(bool isString, uint32_t index) const;
    const zel::ParamSymbol* ParamNamed(const std::string& name) const;
    /* "paper_code", or "i28" / "s1" */
    std::string ParamText(bool isString, uint32_t index) const;

    /* Every key, parameter and node name the description gave (for a
    ** did-you-mean). */
    std::vector<std::string> KeyNames() const;
    std::vector<std::string> ParamNames() const;
    std::vector<std::string> NodeNames() const;

private:
    std::shared_ptr<const zel::CompiledImage> c_;
    std::map<uint32_t, std::string> nodeNames_;
};

/* ---- the database ---- */
struct Database {
    const DataBaseImage* img = nullptr;
    bool shipped = true;
    std::string name; /* "the shipped database" or the description's path */
    std::shared_ptr<zel::CompiledImage> compiled;
    DataBaseImage view{};

    /* The query through the exported function (shipped) or AccessDataBase. */
    int32_t Access(int family, DWORD key, const DataBaseQuery* q, DWORD cbBuf, void* pBuf,
                   DWORD* pcbNeeded) const;
    /* The description's names.  For the shipped database the embedded
    ** description is compiled the first time they are asked for. */
    const Names& GetNames() const;

private:
    mutable std::shared_ptr<Names> names_;
};

/* How the tool compiles a description: the kinds of warning -Wno-KIND
** silenced, indexed by zel::WarningKind (shorter than WARNING_KIND_COUNT:
** the rest are not silenced), the most it reads of the description's
** files, each and together (--max-input), and the form its diagnostics
** take. */
struct CompileSettings {
    std::vector<bool> silenced;
    uint64_t inputLimit = 64ull << 20;
    /* how the diagnostics are written to stderr (--diagnostics-format) */
    DiagnosticsFormat diagnostics = DIAGNOSTICS_TEXT;
};

/* The shipped image, or the compiled description when path is not empty. */
Database OpenDatabase(const std::string& imagePath, const CompileSettings& settings);
/* Compiles a description ("-": standard input) into a Database; its
** diagnostics go to stderr, but for the warnings silenced.  Throws
** ToolError when the file cannot be read or the text does not compile (or,
** with werror, has warnings). */
Database CompileDatabase(const std::string& path, bool werror = false,
                         const CompileSettings& settings = CompileSettings());
/* The same into *out; false when the text does not compile.  Throws
** ToolError when the file cannot be read. */
bool CompileFile(const std::string& path, zel::CompiledImage* out, bool werror,
                 const CompileSettings& settings = CompileSettings());

/* A key from the command line: a number (decimal or 0x hex) or a key symbol
** of the database's description. */
uint16_t KeyArg(const std::string& text, const Database& db);
/* A parameter from the command line: "28", "i28", "s1" or a parameter
** symbol.  *isString says which kind; defaultString is the kind of a bare
** number. */
uint32_t ParamArg(const std::string& text, const Names& names, bool defaultString, bool* isString,
                  const std::string& what);

/* ---- routes (the library's own table, drv/routes.cpp) ---- */
enum Route { ROUTE_ORDINARY, ROUTE_OPTION_LIST, ROUTE_COMPOSITE, ROUTE_PARAMETER_SET };
/* ROUTE_ORDINARY for every family but drv. */
Route RouteOf(int family, uint16_t key);
/* The option-list row of a key (null for any other key). */
const zel::OptionListRow* OptionListRowOf(uint16_t key);
/* The keys an option list reads per item, left to right (dwInfo1..dwInfo3). */
std::vector<uint16_t> PerItemKeys(const zel::OptionListRow& row);
inline bool ItemsFromCategory(const zel::OptionListRow& r) { return r.listCategory != 0; }
inline bool HasCategory(const zel::OptionListRow& r) { return r.category != 0; }
inline bool HasVariedParam(const zel::OptionListRow& r) {
    return r.variedParam != zel::OPTION_LIST_NO_PARAM;
}

/* ---- value shapes ---- */
enum Shape {
    SHAPE_UNKNOWN,
    SHAPE_NUMBERS,
    SHAPE_TEXT,
    SHAPE_BYTES,
    SHAPE_AREA,        /* printable-area record: four numbers */
    SHAPE_OPTION_LIST, /* 20-byte records */
    SHAPE_PARAMETER_SET
};
const char* ShapeName(Shape s);

/* Shape of a leaf node. */
Shape ShapeOfLeaf(Node leaf);
/* Shape of a key's answer under a query: by route, else by the leaf the key
** resolves to (opening the query's printer for the lookup). */
Shape ShapeOfAnswer(const Database& db, int family, uint16_t key, Query& query);

/* ---- one answer ---- */
struct Answer {
    int32_t rc = 0;
    bool sizeWritten = false;
    DWORD size = 0;
    std::vector<uint8_t> bytes; /* the value, on DBR_OK */
    Shape shape = SHAPE_UNKNOWN;
};

/* Asks once with a NULL buffer and again with the size it learnt, or
** (buffer >= 0) exactly once with that many bytes.  Without withShape the
** answer's shape is left SHAPE_UNKNOWN (ShapeOfAnswer can fill it later). */
Answer Ask(const Database& db, int family, uint16_t key, Query& query, int64_t buffer = -1,
           bool withShape = true);

/* The value rendered for people (several lines) and as one line (tables);
** json.h has it as JSON. */
std::string FormatValue(const Database& db, const Answer& a);
std::string SummariseValue(const Database& db, const Answer& a);

} // namespace zel::cli

#endif /* ZELDB_TOOLS_CLI_CLI_H */
