/*
** dsl.h - the description language: compiler, checker, decompiler, C++
** emitter and statistics over database images.
**
** A description (.zdl text) compiles into a CompiledImage: the tables in an
** ImageBuilder plus the names the text gave to nodes.  Every compiled image
** is checked; a description that compiles without diagnostics gives an
** image that CheckImage accepts.  DecompileImage renders any image that
** CheckImage accepts back into the language, so that compiling the text
** gives the same image, table for table.
**
** Nothing here throws to the caller or aborts on bad input: errors come back
** as diagnostics (text input) or as problem lines (images).
*/
#ifndef ZELDB_TOOLS_DSL_H
#define ZELDB_TOOLS_DSL_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/image.h"
#include "tools/builder/image_builder.h"
#include "tools/dsl/warning_kinds.h"

namespace zel {

enum Severity { DIAG_ERROR, DIAG_WARNING, DIAG_NOTE };

/* One diagnostic on a description, at a 1-based line and column.  fileError:
** the file itself could not be read (missing, a directory, unreadable); both
** tools answer such a failure with the same exit status. */
struct Diagnostic {
    std::string file;
    int line = 0;
    int column = 0;
    std::string message;
    Severity severity = DIAG_ERROR;
    bool fileError = false;
    std::string sourceLine{}; /* the text of that line, when known: shown under it */
    /* A long line is kept in part: sourceLine's first character is at column
    ** sourceFrom, and sourceCut says that more of the line follows it. */
    int sourceFrom = 1;
    bool sourceCut = false;
    WarningKind kind = WARN_NONE; /* a warning's kind (warning_kinds.def) */
    /* Not 0: this entry stands for that many diagnostics of its severity
    ** and kind that were counted but not kept (a flood is never held
    ** whole); it has no place (line 0) and no message of its own. */
    size_t omitted = 0;
};

/* "file:line:col: error: message", and when the source line is known, that
** line and a caret under the column:
**   t.zdl:3:16: error: ...
**       3 | root for 0x1 = swtich i1 {
**         |                ^
** Columns count characters.  The line is shown as EchoText shows text (a
** control byte or a byte that is not UTF-8 as \xHH, the caret placed by
** the width shown); a long line is shown as a window around the caret,
** "..." where it is cut. */
std::string FormatDiagnostic(const Diagnostic& d);

/* Every diagnostic, one FormatDiagnostic block each, in order; a warning
** ends in its kind's name ("[-Wunread-leaf]").  After maxErrors errors the
** further errors and their notes are left out, and so are the warnings of
** a kind after maxWarnings of it (0: no limit); a last line says how many
** errors were left out, and one more how many warnings, by kind:
**   t.zdl: note: 7 more errors not shown (20 shown)
**   t.zdl: note: 3012 more warnings not shown (10 of each kind shown): 3000
**   [-Wunread-leaf], 12 [-Wshadowed-leaf]
** Entries that stand for diagnostics not kept (omitted) count among them. */
enum { DIAGNOSTIC_ERROR_LIMIT = 20, DIAGNOSTIC_WARNING_LIMIT = 10 };
std::string FormatDiagnostics(const std::vector<Diagnostic>& diags,
                              size_t maxErrors = DIAGNOSTIC_ERROR_LIMIT,
                              size_t maxWarnings = DIAGNOSTIC_WARNING_LIMIT);

/* Takes out the warnings of each kind whose silenced[kind] is set (-Wno-NAME),
** with their notes. */
void SilenceWarnings(std::vector<Diagnostic>* diags, const std::vector<bool>& silenced);

/* The exit status a tool gives for these diagnostics: 2 when a file could
** not be read, 1 on errors (or on warnings when they count as errors), else 0. */
int DiagnosticsExitStatus(const std::vector<Diagnostic>& diags, bool warningsAsErrors);

/* How many diagnostics of the severity there were, those counted but not
** kept included. */
size_t CountDiagnostics(const std::vector<Diagnostic>& diags, Severity s);

/* The candidate closest to word, when one is close enough to be a likely
** misspelling ("swtich" -> "switch"); "" otherwise.  Suggest gives it as
** "; did you mean 'PREFIXbest'?" or "". */
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates);
std::string Suggest(const std::string& word, const std::vector<std::string>& candidates,
                    const std::string& prefix = std::string());

/* Where a node came from in the description: for the tools only, never part
** of the image.  line 0: the compiler made the node (no text names it). */
struct NodeOrigin {
    std::string file; /* the file it was written in (an included one too) */
    int line = 0;
    int column = 0;
    std::string name; /* the name the text gave it ("paper"), or "" */
};

/* A symbolic name the description gave to a key: `paper_size` for 0x1003. */
struct KeySymbol {
    uint16_t key = 0;
    std::string name, description, unit; /* description and unit may be "" */
    std::string file;
    int line = 0;
};

/* A symbolic name for a query parameter: `paper_code` for i28. */
struct ParamSymbol {
    bool isString = false; /* s-parameter (true) or i-parameter */
    uint32_t index = 0;
    std::string name, description;
    std::string file;
    int line = 0;
};

/* A compiled description.  Its image carries the search indexes the emitted
** tables would have (built once the description compiled); whoever changes
** `tables` afterwards rebuilds them (tables.BuildIndexes()) or drops them. */
struct CompiledImage {
    ImageBuilder tables;
    std::map<std::string, uint32_t> names; /* named node -> node number */
    /* Indexed by node number (size == node count) when compiled from text;
    ** empty for an image that came from elsewhere. */
    std::vector<NodeOrigin> origins;
    std::vector<KeySymbol> keySymbols;     /* in the order the text gave them */
    std::vector<ParamSymbol> paramSymbols; /* in the order the text gave them */
    std::string mainFile; /* the file compiled, as diagnostics name it ("" when not compiled) */
    DataBaseImage Image() const { return tables.Image(); }
};

/* How an `include` reads the file it names: path is the include's path
** joined to the including file's folder.  *identity, when the reader can
** tell, names the file itself ("device:inode", ReadInput), so that every
** path to one file is one file; left empty, the path with '.' and '..'
** folded stands for it.  False and *reason (the system's) when it cannot. */
typedef std::function<bool(const std::string& path, std::string* text, std::string* identity,
                           std::string* reason)>
    IncludeReader;

/* Compiles a description.  True when there were no errors (there may be
** warnings); on false the diagnostics say why (one or more) and *out is
** unspecified.  A UTF-8 byte-order mark at the start is skipped.
** Diagnostics come in the order of the text (an included file's where
** its include stands), each followed by its notes, with their source
** lines attached; each names the file it is in: fileName, or an included
** file's path relative to fileName's folder ("drv/paper.zdl"), and so do
** the origins and symbols.  `include "PATH"` reads PATH relative to the
** including file's folder (the current folder for a fileName without one,
** such as "<stdin>"), through readInclude when given, else from the file
** system through ReadInput, all the files under one INPUT_LIMIT budget.
** topIdentity: the identity of the text's own file (IncludeReader), so that
** an include that leads back to it is a cycle. */
bool CompileDescription(const std::string& text, const std::string& fileName, CompiledImage* out,
                        std::vector<Diagnostic>* diags);
bool CompileDescription(const std::string& text, const std::string& fileName, CompiledImage* out,
                        std::vector<Diagnostic>* diags, const IncludeReader& readInclude,
                        const std::string& topIdentity = std::string());

/* Reads a file and compiles it, its includes read relative to its folder.
** path "-" is standard input (named "<stdin>" in diagnostics; its includes
** read from the current folder).  Every file is read through ReadInput
** (tools/common/read_input.h), all of them under one budget of limit bytes
** per file and in all.  A file that cannot be read (or is refused) is one
** diagnostic at line 0 with fileError set and the reason in its message;
** an included file that cannot be read is an error at its include. */
bool LoadDescriptionFile(const std::string& path, CompiledImage* out,
                         std::vector<Diagnostic>* diags, uint64_t limit = 64ull << 20);

/* A path as the compiler names its files: without "." components and
** repeated '/'; with fold, ".." also takes away the component before it
** (lexically: a symbolic link in the path may make it differ from the file
** system's), and ".." above the root of an absolute path is the root.  An
** empty result is ".". */
std::string TidyPath(const std::string& path, bool fold);

/* One description file's text in the canonical layout (format.cpp): only
** the whitespace between tokens changes, every comment stays where it was,
** the image it compiles to is the same, and formatting the result gives it
** back unchanged.  False, with a diagnostic at the place, for a text that
** does not read as tokens (a text or byte string left open, a character the
** language has no use for); *out is then left alone.  The file's includes
** are not read: each file is formatted on its own. */
bool FormatDescription(const std::string& text, const std::string& fileName, std::string* out,
                       std::vector<Diagnostic>* diags);

/* Every violated invariant of an image, one readable line each; empty when
** the image is valid.  maxDepth is the deepest chain of nested evaluations
** allowed (0: no limit); maxCost the most nodes that one evaluation of a
** directory key or composite may visit (0: no limit).  nodeNames, when
** given, names nodes by number in the problem lines ("" for none). */
enum { SHIPPED_MAX_DEPTH = 10 };
enum : uint64_t { MAX_EVALUATION_COST = 1000000 };
std::vector<std::string> CheckImage(const DataBaseImage& img, uint32_t maxDepth = SHIPPED_MAX_DEPTH,
                                    uint64_t maxCost = MAX_EVALUATION_COST,
                                    const std::vector<std::string>* nodeNames = nullptr);

/* The costliest evaluation of an image: the directory key or composite
** whose one evaluation can visit the most nodes, how many, and the path of
** costliest children from its node down.  Of an image that CheckImage finds
** cyclic, nothing (what empty). */
struct EvaluationCost {
    std::string what; /* "key 0x1008" or "composite 0x1019" */
    uint64_t nodes = 0;
    std::vector<uint32_t> path;
};
EvaluationCost CostliestEvaluation(const DataBaseImage& img);

/* The image as description text.  The image must pass CheckImage (with no
** depth or cost limit) and nest at most 200 evaluations deep, as a text
** can; an image that does not gives a text that explains so in a comment
** and does not compile. */
std::string DecompileImage(const DataBaseImage& img);
/* The same for a compiled description, keeping the names it gave: its
** keyname and param declarations, key and parameter names in place of
** numbers, and root, def and node names.  Compiling the text gives the same
** image and the same names; with no names it is DecompileImage(image.Image()). */
std::string DecompileImage(const CompiledImage& image);

/* A C++ source file that defines `const zel::DataBaseImage <symbol>` (a
** qualified name such as "zel::kShippedImage") over constant tables.  Its
** opening comment tells how to regenerate it: regenerate is that command
** line (printable ASCII; the author's own, "zeldbc compile mine.zdl -o
** mine.cpp"), or "" for the shipped image's build target. */
std::string EmitCpp(const DataBaseImage& img, const std::string& symbol,
                    const std::string& regenerate = std::string());

/* A C header that names the description's keys and parameters as macros
** (ZELDB_KEY_PAPER_SIZE 0x1003, ZELDB_PARAM_PAPER_CODE 28), each with its
** family, description and unit; source names the description in the
** header's first comment (include/zeldb/keys.h: content/shipped.zdl). */
std::string EmitKeysHeader(const CompiledImage& image, const std::string& source);

/* The reference of the keys in Markdown (docs/keys.md is the shipped
** database's): every key answered, family by family, with what it answers,
** how large, what it reads and where it is defined, and the computed kinds;
** source names the description. */
std::string EmitKeysReference(const CompiledImage& image, const std::string& source);

struct ImageStats {
    /* The count of every table (image_tables.def), 0 for a table the image
    ** does not hold: nodeCount, directoryCount, compositeCount ... */
#define IMAGE_COUNT(field, label, jsonGroup, jsonKey) uint32_t field = 0;
#include "engine/image_tables.def"
    uint32_t distinctRoots = 0;
    uint32_t topLevelRoots = 0;                /* children of node 0 */
    uint32_t maxDepth = 0;                     /* deepest chain of nested evaluations */
    EvaluationCost costliest;                  /* most nodes one evaluation can visit */
    std::map<uint32_t, uint32_t> nodesByKind;  /* NodeKind -> count */
    std::map<uint32_t, uint32_t> keysByFamily; /* top four bits of the key -> count */
};

/* The table counts the statistics show, in the order of the image, with
** their names in the text ("composite keys") and in JSON (member "keys" of
** "composites"; jsonGroup "" for a member of the top level). */
struct TableCount {
    const char* label;
    const char* jsonGroup;
    const char* jsonKey;
    uint32_t value;
};
std::vector<TableCount> TableCounts(const ImageStats& stats);

ImageStats ComputeStats(const DataBaseImage& img);
std::string FormatStats(const ImageStats& stats);

/* The language's name of a node kind ("int16", "switch", ...), "kind N" for
** an invalid one. */
std::string NodeKindName(uint32_t kind);

/* The tools' shorter names of two kind classes (engine/image.h). */
inline bool IsContainer(uint32_t kind) { return IsContainerKind(kind); }
inline bool IsSwitch(uint32_t kind) { return IsSwitchKind(kind); }

} // namespace zel

#endif /* ZELDB_TOOLS_DSL_H */
