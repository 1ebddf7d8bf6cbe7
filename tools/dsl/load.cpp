/*
** load.cpp - reading a description from a file or from standard input, and
** the files its `include`s bring in.
**
** Every file is read through ReadInput (tools/common/read_input.h): regular
** files (and standard input) only, opened without blocking, all the files of
** one description under one budget.  A file that cannot be read (missing, a
** directory, not a regular file, past the limit, a read error) is one
** diagnostic at line 0 that names the reason and is marked as a file error,
** so that every tool answers it with the same exit status.  "-" is standard
** input, shown as "<stdin>" in diagnostics.
**
** Includes: an included file that cannot be read is an error of the
** description at its include (not a file error).  A path is joined to the
** including file's folder as written (an absolute one is kept) and opened
** so; the file is known by its identity (device and inode), so that a link,
** an alias or a ".." spelling of a file read already is that file: read
** once, and a cycle when it is being read.  A file is named, in diagnostics,
** origins and symbols, by its path relative to the main description's
** folder ("drv/paper.zdl"), as the author wrote it there.  Includes nest at
** most MAX_INCLUDE_DEPTH deep.  Every file gets a range of line numbers of
** its own (see ast.h), reserved from an upper bound of its line count, so
** ranges never overlap.
*/
#include <algorithm>
#include <cctype>
#include <memory>

#include "tools/common/echo.h"
#include "tools/common/read_input.h"
#include "tools/dsl/ast.h"

namespace zel {

namespace {

/* Reads included files from the file system under one budget. */
IncludeReader FileSystemReader(const std::shared_ptr<InputBudget>& budget) {
    return [budget](const std::string& path, std::string* text, std::string* identity,
                    std::string* reason) {
        FileIdentity id;
        if (!ReadInput(path, budget.get(), text, &id, reason)) return false;
        *identity = id.Text();
        return true;
    };
}

} // namespace

bool LoadDescriptionFile(const std::string& path, CompiledImage* out,
                         std::vector<Diagnostic>* diags, uint64_t limit) {
    const std::string name = path == "-" ? "<stdin>" : path;
    auto budget = std::make_shared<InputBudget>(limit);
    std::string text, reason;
    FileIdentity id;
    if (!ReadInput(path, budget.get(), &text, &id, &reason)) {
        Diagnostic problem{name, 0, 0, "cannot read the file: " + reason};
        problem.fileError = true;
        diags->push_back(problem);
        return false;
    }
    return CompileDescription(text, name, out, diags, FileSystemReader(budget), id.Text());
}

bool CompileDescription(const std::string& text, const std::string& fileName, CompiledImage* out,
                        std::vector<Diagnostic>* diags) {
    return CompileDescription(text, fileName, out, diags,
                              FileSystemReader(std::make_shared<InputBudget>()));
}

std::string TidyPath(const std::string& path, bool fold) {
    const bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (fold && part == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
        } else if (fold && part == ".." && absolute) {
            /* above the root is the root */
        } else {
            parts.push_back(part);
        }
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    return out.empty() ? "." : out;
}

namespace dsl {

namespace {

/* A path in a message: escaped, and cut only when far longer than a path. */
std::string Shown(const std::string& path) { return EchoText(path, 256); }

bool IsAbsolute(const std::string& p) {
#ifdef _WIN32
    if (!p.empty() && (p[0] == '/' || p[0] == '\\')) return true;
    return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
#else
    return !p.empty() && p[0] == '/';
#endif
}

/* The folder part of a path, with its last '/', or "" (the current folder;
** also for "<stdin>"). */
std::string FolderOf(const std::string& path) {
#ifdef _WIN32
    const size_t slash = path.find_last_of("/\\");
#else
    const size_t slash = path.find_last_of('/');
#endif
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

/* More than the number of lines a text can have, whatever its line ends. */
int LineBound(const std::string& text) {
    const size_t breaks = static_cast<size_t>(std::count(text.begin(), text.end(), '\n') +
                                              std::count(text.begin(), text.end(), '\r'));
    return breaks > 0x3FFFFFFF ? 0x3FFFFFFF : static_cast<int>(breaks) + 2;
}

/* The components of a folded path. */
std::vector<std::string> Parts(const std::string& folded) {
    std::vector<std::string> parts;
    size_t at = folded[0] == '/' ? 1 : 0;
    while (at < folded.size()) {
        size_t end = folded.find('/', at);
        if (end == std::string::npos) end = folded.size();
        if (end > at && folded.compare(at, end - at, ".") != 0)
            parts.push_back(folded.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

/* path, as said from the folder (both as opened): relative to it when both
** are relative or both absolute, else path folded. */
std::string RelativeTo(const std::string& path, const std::string& folder) {
    const std::string p = TidyPath(path, true), f = TidyPath(folder.empty() ? "." : folder, true);
    if ((p[0] == '/') != (f[0] == '/')) return p;
    const std::vector<std::string> pp = Parts(p), fp = Parts(f);
    size_t common = 0;
    while (common < pp.size() && common < fp.size() && pp[common] == fp[common]) ++common;
    std::string out;
    for (size_t i = common; i < fp.size(); ++i) {
        if (fp[i] == "..") return p; /* above the folder we stand in: no way back */
        out += "../";
    }
    for (size_t i = common; i < pp.size(); ++i) out += pp[i] + (i + 1 < pp.size() ? "/" : "");
    return out.empty() ? p : out;
}

/* A file read with no identity of its own: its folded path stands for it. */
std::string PathIdentity(const std::string& path) { return "path:" + TidyPath(path, true); }

} // namespace

Sources::Sources(const std::string& topName, const std::string& topText,
                 const IncludeReader& reader, const std::string& topIdentity)
    : topName_(topName), reader_(reader) {
    SourceFile top;
    top.name = top.shown = topName;
    top.identity = topIdentity.empty() ? PathIdentity(topName) : topIdentity;
    top.text = &topText;
    Reserve(&top);
    files_.push_back(top);
    open_.push_back(0);
    read_.insert(top.identity);
}

void Sources::Reserve(SourceFile* f) {
    f->firstLine = nextLine_;
    const int bound = LineBound(*f->text);
    /* past about a billion lines the numbers would overflow: the rest share
    ** the last range (their lines are then misnumbered, never out of range) */
    if (nextLine_ < 0x3FFFFFFF - bound) nextLine_ += bound;
    f->lastLine = nextLine_ - 1;
}

void Sources::ReportCycle(std::vector<int>::const_iterator cycle, Pos at,
                          DiagnosticList* diags) const {
    std::string chain;
    for (auto it = cycle; it != open_.end(); ++it) chain += Shown(File(*it).shown) + " -> ";
    const std::string& again = File(*cycle).shown;
    diags->Add(
        {topName_, at.line, at.column,
         "include cycle: '" + Shown(again) + "' includes itself (" + chain + Shown(again) + ")"});
    /* the chain of includes back to the file the cycle starts at */
    for (auto it = open_.end(); --it != cycle;) {
        const SourceFile& inner = File(*it);
        Diagnostic d{topName_, inner.includedAt.line, inner.includedAt.column,
                     "'" + Shown(inner.shown) + "' included from " +
                         Shown(File(inner.parent).shown) + ":" +
                         std::to_string(LineIn(inner.includedAt.line))};
        d.severity = DIAG_NOTE;
        diags->Add(d);
    }
}

int Sources::Open(const std::string& path, Pos at, int from, DiagnosticList* diags) {
    auto error = [&](const std::string& m) { diags->Add({topName_, at.line, at.column, m}); };
    SourceFile f;
    f.name = TidyPath(IsAbsolute(path) ? path : FolderOf(File(from).name) + path, false);
    f.shown = RelativeTo(f.name, FolderOf(topName_));
    f.parent = from;
    f.includedAt = at;
    /* the same path again needs no reading to be known */
    auto same = [&](const std::string& identity) {
        return [&, identity](int i) { return File(i).identity == identity; };
    };
    auto byName =
        std::find_if(open_.begin(), open_.end(), [&](int i) { return File(i).name == f.name; });
    if (byName != open_.end()) return ReportCycle(byName, at, diags), -1;
    if (readNames_.count(f.name)) return -1; /* read already: once is enough */
    if (open_.size() > MAX_INCLUDE_DEPTH) {
        error("includes nested more than " + std::to_string(MAX_INCLUDE_DEPTH) +
              " files deep (here '" + Shown(f.shown) + "')");
        return -1;
    }
    std::string text, reason;
    if (!reader_ || !reader_(f.name, &text, &f.identity, &reason)) {
        error("cannot read the included file '" + Shown(f.shown) +
              "': " + (reader_ ? reason : std::string("no files can be included here")));
        return -1;
    }
    if (f.identity.empty()) f.identity = PathIdentity(f.name);
    readNames_.insert(f.name);
    /* another path to a file being read, or read already */
    const auto cycle = std::find_if(open_.begin(), open_.end(), same(f.identity));
    if (cycle != open_.end()) return ReportCycle(cycle, at, diags), -1;
    if (read_.count(f.identity)) return -1;
    texts_.push_back(std::move(text));
    f.text = &texts_.back();
    Reserve(&f);
    files_.push_back(f);
    const int index = static_cast<int>(files_.size() - 1);
    open_.push_back(index);
    read_.insert(f.identity);
    return index;
}

void Sources::Close(int index) {
    if (!open_.empty() && open_.back() == index) open_.pop_back();
}

int Sources::FileOf(int line) const {
    /* the last file whose range starts at or before the line */
    int lo = 0, hi = static_cast<int>(files_.size()) - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (files_[static_cast<size_t>(mid)].firstLine <= line)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

int Sources::LineIn(int line) const {
    return line <= 0 ? line : line - File(FileOf(line)).firstLine + 1;
}

std::string Sources::Where(Pos first, Pos here) const {
    const int f = FileOf(first.line);
    if (f == FileOf(here.line)) return "line " + std::to_string(LineIn(first.line));
    return Shown(File(f).shown) + ":" + std::to_string(LineIn(first.line));
}

std::vector<std::pair<int, int>> Sources::ReadingOrder(int line, int column) const {
    std::vector<std::pair<int, int>> key{{line, column}};
    for (int f = FileOf(line); File(f).parent >= 0; f = File(f).parent)
        key.push_back({File(f).includedAt.line, File(f).includedAt.column});
    std::reverse(key.begin(), key.end());
    return key;
}

void Sources::AddIncludeChains(std::vector<Diagnostic>* diags, size_t from) const {
    std::vector<Diagnostic> out(diags->begin(), diags->begin() + static_cast<long>(from));
    out.reserve(diags->size());
    int chainFrom = 0; /* the file of the last error or warning, whose notes come first */
    std::set<std::pair<int, int>> noted; /* where its notes stand (a cycle's name includes) */
    auto chain = [&]() {
        for (int f = chainFrom; f > 0 && File(f).parent >= 0; f = File(f).parent) {
            const SourceFile& inner = File(f);
            if (noted.count({inner.includedAt.line, inner.includedAt.column})) continue;
            Diagnostic d{topName_, inner.includedAt.line, inner.includedAt.column,
                         "in file '" + Shown(inner.shown) + "' included from here"};
            d.severity = DIAG_NOTE;
            out.push_back(std::move(d));
        }
        chainFrom = 0;
    };
    for (size_t i = from; i < diags->size(); ++i) {
        Diagnostic& d = (*diags)[i];
        if (d.severity != DIAG_NOTE) {
            chain();
            noted.clear();
            if (d.line > 0 && d.file == topName_) chainFrom = FileOf(d.line);
        } else {
            noted.insert({d.line, d.column});
        }
        out.push_back(std::move(d));
    }
    chain();
    diags->swap(out);
}

void Sources::Resolve(std::vector<Diagnostic>* diags, size_t from, CompiledImage* image) const {
    if (files_.size() > 1) {
        /* in the order the text is read: a diagnostic in an included file
        ** where its include stands; each moves with its notes, and the
        ** problems of the whole image (line 0) stay last */
        struct Group {
            size_t first, end;
            std::vector<std::pair<int, int>> key;
        };
        std::vector<Group> groups;
        for (size_t i = from; i < diags->size(); ++i) {
            const Diagnostic& d = (*diags)[i];
            if (d.severity == DIAG_NOTE && !groups.empty()) {
                groups.back().end = i + 1;
                continue;
            }
            groups.push_back({i, i + 1,
                              d.line > 0 ? ReadingOrder(d.line, d.column)
                                         : std::vector<std::pair<int, int>>{{1 << 30, 0}}});
        }
        std::stable_sort(groups.begin(), groups.end(),
                         [](const Group& a, const Group& b) { return a.key < b.key; });
        std::vector<Diagnostic> sorted(diags->begin(), diags->begin() + static_cast<long>(from));
        for (const Group& g : groups)
            for (size_t i = g.first; i < g.end; ++i) sorted.push_back(std::move((*diags)[i]));
        diags->swap(sorted);
        AddIncludeChains(diags, from);
    }
    for (size_t i = from; i < diags->size(); ++i) {
        Diagnostic& d = (*diags)[i];
        if (d.line <= 0 || d.file != topName_) continue;
        const SourceFile& f = File(FileOf(d.line));
        d.file = f.shown;
        d.line = d.line - f.firstLine + 1;
    }
    for (const SourceFile& f : files_) AttachSourceLines(diags, from, *f.text, f.shown);
    if (!image) return;
    for (NodeOrigin& o : image->origins) {
        if (o.line <= 0) continue;
        const SourceFile& f = File(FileOf(o.line));
        o.file = f.shown;
        o.line = o.line - f.firstLine + 1;
    }
    for (KeySymbol& k : image->keySymbols) {
        const SourceFile& f = File(FileOf(k.line));
        k.file = f.shown;
        k.line = LineIn(k.line);
    }
    for (ParamSymbol& p : image->paramSymbols) {
        const SourceFile& f = File(FileOf(p.line));
        p.file = f.shown;
        p.line = LineIn(p.line);
    }
}

} // namespace dsl
} // namespace zel
