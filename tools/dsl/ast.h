/*
** ast.h - the parsed form of a description, shared by the parser and the
** layout pass.  Every element keeps the position it was read from so that
** the layout pass can report its errors where the author wrote the text.
*/
#ifndef ZELDB_TOOLS_DSL_AST_H
#define ZELDB_TOOLS_DSL_AST_H

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/dsl/diagnostic_list.h"
#include "tools/dsl/dsl.h"

namespace zel {

struct ImageProblem;

namespace dsl {

struct Pos {
    int line = 0;
    int column = 0;
};

enum class AstKind { Leaf, Sequence, GuardedList, Guard, Switch, Ref };

struct AstNode;
typedef std::unique_ptr<AstNode> AstPtr;

/* A name that most nodes lack (the name given to a node, the name a
** reference uses): one pointer, null while empty, so that the millions of
** unnamed nodes of a large description do not each carry a string. */
class AstName {
public:
    AstName() = default;
    AstName& operator=(const std::string& s) {
        text_.reset(s.empty() ? nullptr : new std::string(s));
        return *this;
    }
    operator const std::string&() const { return text_ ? *text_ : None(); }
    const std::string& str() const { return *this; }
    bool empty() const { return !text_; }
    void clear() { text_.reset(); }

private:
    std::unique_ptr<std::string> text_;
    static const std::string& None() {
        static const std::string none;
        return none;
    }
};

/* One item of a case: a value, a range or a label. */
struct CaseItem {
    Pos pos;
    enum Type { Value, Range, Label } type = Value;
    int64_t value = 0, high = 0;
    AstName text; /* a value past 32 bits as written, for its message */
    std::string label;
};

struct AstCase {
    Pos pos;
    bool isDefault = false;
    std::vector<CaseItem> items;
    AstPtr target;
};

/* A number of a leaf: its index in the leaf's list, where it stands and
** its text as written ("-0x10", not -16). */
struct AstNumberAt {
    uint32_t index = 0;
    Pos pos;
    std::string text;
};

/* A description of 50 MB holds over a million nodes: the fields are
** ordered so that none is padded, and what few nodes have is a pointer. */
struct AstNode {
    AstKind kind = AstKind::Leaf;
    /* Leaf: NodeKind and key.  Guarded list: parameter; guard: value;
    ** switch: selector.  Switch: NodeKind of the switch, mask of a mask
    ** switch. */
    uint32_t leafKind = 0;
    uint32_t key = 0;
    uint32_t tag = 0;
    uint32_t switchKind = 0;
    uint32_t mask = 0;
    Pos pos;
    Pos namePos;
    AstName name; /* "name = node": the name given here, or empty */
    AstName ref;  /* a reference: the name it uses */

    /* Leaf: the value. */
    std::vector<int64_t> numbers;
    /* The numbers that do not fit the leaf's kind (any numeric kind when
    ** none is given), with where and how they were written: the rest need
    ** neither, and a large description holds millions of them. */
    std::unique_ptr<std::vector<AstNumberAt>> misfits;
    std::vector<uint8_t> bytes; /* bytes and text (text without its NUL) */

    std::vector<AstPtr> children;
    std::vector<AstCase> cases;
};

struct KeyAt {
    uint32_t key = 0;
    Pos pos;
};

struct AstRoot {
    Pos pos;
    std::string name;
    std::vector<KeyAt> keys;
    AstPtr node;
};

struct AstDef {
    Pos pos;
    std::string name;
    AstPtr node;
};

struct AstKeyEntry {
    KeyAt key;
    bool top = false;
    std::string name;
    Pos namePos;
};

struct AstComposite {
    KeyAt key;
    std::vector<std::pair<std::string, Pos>> parts;
};

struct AstOptions {
    Pos pos;
    Pos categoryPos;
    uint32_t category = 0;
    std::vector<std::pair<uint32_t, uint32_t>> items;
    std::vector<Pos> itemPos; /* where each item's id was written */
};

struct AstSelector {
    Pos pos;
    int64_t fields[9] = {};
};

/* "keyname NAME = KEY "description" unit "unit"" */
struct AstKeySymbol {
    Pos pos;
    std::string name, description, unit;
    uint32_t key = 0;
};

/* "param NAME = iN|sN "description"" */
struct AstParamSymbol {
    Pos pos;
    std::string name, description;
    bool isString = false;
    uint32_t index = 0;
};

class Sources;

struct AstDescription {
    /* The files the text was read from (null: one text, no includes):
    ** positions in included files carry the line numbers it gave them, and
    ** Sources::LineIn gives a line as the author sees it. */
    const Sources* sources = nullptr;
    std::vector<AstKeySymbol> keySymbols;
    std::vector<AstParamSymbol> paramSymbols;
    /* Words of declarations that a syntax error made the parser skip: a name
    ** defined there is not reported as unknown where it is used. */
    std::set<std::string> skippedWords;
    std::vector<AstRoot> roots;
    std::vector<AstDef> defs;
    std::vector<AstKeyEntry> keys;
    std::vector<AstComposite> composites;
    std::vector<AstOptions> options;
    std::vector<AstSelector> selectors;
    std::vector<std::pair<Pos, std::vector<uint8_t>>> parts[4]; /* a, b, c, d */
    Pos end; /* the end of the text's last line that holds more than spaces */
};

/* The files a description is read from: the top file and every file its
** `include`s bring in.  While a description is parsed and laid out, each
** file's lines are numbered in a range of their own (the top file's from 1,
** each included file's after the ranges before it), so that a Pos names its
** file by its line alone and every pass keeps one file name; Resolve turns
** those numbers back into the file and its own line at the end.  A file is
** read once: a second include of a file already read is skipped.  Paths are
** taken as written, relative to the including file's folder unless
** absolute; no shell, no expansion. */
struct SourceFile {
    std::string name;        /* the path as opened */
    std::string shown;       /* as diagnostics name it: relative to the top file's folder */
    std::string identity;    /* the file itself (IncludeReader): one per file */
    const std::string* text; /* the top file's text is the caller's */
    int firstLine = 1;       /* the number its line 1 gets */
    int lastLine = 0;        /* the last number reserved for it */
    int parent = -1;         /* the including file, -1 for the top one */
    Pos includedAt;          /* where the parent includes it */
};

class Sources {
public:
    enum { MAX_INCLUDE_DEPTH = 64 };
    Sources(const std::string& topName, const std::string& topText, const IncludeReader& reader,
            const std::string& topIdentity = std::string());

    /* Opens the file that the include at `at` in file `from` names: its
    ** index, or -1 after an error at `at` (missing or unreadable, a cycle,
    ** too deep) or, for a file already read, without one. */
    int Open(const std::string& path, Pos at, int from, DiagnosticList* diags);
    /* The file is read to its end: it may be included again only as a
    ** file already read (skipped). */
    void Close(int index);

    const SourceFile& File(int index) const { return files_[static_cast<size_t>(index)]; }
    /* The file a line number falls in, and the line within that file. */
    int FileOf(int line) const;
    int LineIn(int line) const;
    /* Where `first` is, as said from `here`: "line 3" in the same file,
    ** "parts/a.zdl:3" in another. */
    std::string Where(Pos first, Pos here) const;
    /* The diagnostics from `from` (ordered by position) put in the order
    ** the files are read, each in an included file followed by its include
    ** chain, then they, the origins and the symbols given
    ** their own file and line; each diagnostic given its source line. */
    void Resolve(std::vector<Diagnostic>* diags, size_t from, CompiledImage* image) const;

private:
    std::string topName_;
    IncludeReader reader_;
    std::deque<SourceFile> files_;
    std::deque<std::string> texts_;   /* the included files' texts (stable addresses) */
    std::vector<int> open_;           /* the files being read, outermost first */
    std::set<std::string> read_;      /* identities of the files read or being read */
    std::set<std::string> readNames_; /* the paths they were opened by */
    int nextLine_ = 1;

    void Reserve(SourceFile* f);
    /* After each error or warning in an included file (and its notes), a
    ** note at every include that led to it, innermost first. */
    void AddIncludeChains(std::vector<Diagnostic>* diags, size_t from) const;
    /* An include at `at` that leads back to the open file *cycle. */
    void ReportCycle(std::vector<int>::const_iterator cycle, Pos at, DiagnosticList* diags) const;
    /* A position's place in the reading order: the includes that lead to
    ** its file, from the top file's down, then the position itself. */
    std::vector<std::pair<int, int>> ReadingOrder(int line, int column) const;
};

/* Orders the diagnostics from index `from` by position (line 0 last), each
** with the notes that follow it (diagnostics.cpp). */
void OrderDiagnostics(std::vector<Diagnostic>* diags, size_t from);

/* Gives the diagnostics from `from` on fileName their line of text. */
void AttachSourceLines(std::vector<Diagnostic>* diags, size_t from, const std::string& text,
                       const std::string& fileName);

/* Appends the warnings on a description that compiled without errors: cases
** that can never be chosen, guard values given twice, roots declared for a
** key their tree holds no leaf of, leaves of keys that nothing asks for
** (warnings.cpp).  Positions come from the text and the image's origins. */
void Warn(const AstDescription& d, const CompiledImage& img, const std::string& file,
          DiagnosticList* diags);

/* Appends the warnings on option lists that the description leaves unable
** to answer: a default entry without a root, an item its category lacks, a
** per-item key without an answer for an item, a membership list that ends
** before the list (list_warnings.cpp). */
void WarnLists(const AstDescription& d, const CompiledImage& img, const std::string& file,
               DiagnosticList* diags);

/* Appends a warning for each case or guard that the cases and guards
** enclosing it on the same integer parameter leave no value to match
** (excluded_cases.cpp). */
void WarnExcludedCases(const AstDescription& d, const CompiledImage& img, const std::string& file,
                       DiagnosticList* diags);

/* Appends a warning for each computed leaf that a query may reach with
** fewer integer parameters than its builder reads: neither the tests on its
** way nor the declared parameters say that callers pass them all
** (computed_params.cpp). */
void WarnComputedParams(const AstDescription& d, const CompiledImage& img, const std::string& file,
                        DiagnosticList* diags);

/* Appends an error for each problem that the checker found in the image
** compiled from d, at the place in the text that causes it, with the key's
** name and in the terms of the text (image_problems.cpp). */
void ReportImageProblems(const AstDescription& d, const CompiledImage& img, const std::string& file,
                         const std::vector<ImageProblem>& problems, DiagnosticList* diags);

/* Parses text; errors are appended to diags.  Returns false on any error.
** sources, when given, reads the files that `include`s name, the text
** being its top file; without it an `include` is an error. */
bool Parse(const std::string& text, const std::string& fileName, AstDescription* out,
           DiagnosticList* diags, Sources* sources = nullptr);

/* The narrowest numeric kind that holds every number, signed before
** unsigned; 0 when none does (a number outside the 32-bit range). */
uint32_t NarrowestKind(const std::vector<int64_t>& numbers);

/* Whether v fits the numeric leaf kind. */
bool FitsKind(uint32_t kind, int64_t v);

/* Names of the leaf kinds as written in the language, and back. */
const char* LeafKindName(uint32_t kind);
uint32_t LeafKindFromName(const std::string& name);

} // namespace dsl

/* printf into a std::string, of whatever length the result has. */
std::string Fmt(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

/* Whether a leaf of the key lies somewhere below the node, following only
** node numbers that lie inside the image (check.cpp). */
bool HoldsLeafOfKey(const DataBaseImage& img, uint32_t node, uint32_t key);

/* Deepest chain of nested evaluations from any root (check.cpp). */
uint32_t ImageDepth(const DataBaseImage& img);

} // namespace zel

#endif
