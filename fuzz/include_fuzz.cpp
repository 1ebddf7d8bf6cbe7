/*
** include_fuzz.cpp - the description compiler on a set of files that
** include each other, read from memory.  The input is the main file, then
** any number of files, each after a line "%%% NAME" (a path relative to the
** main file's folder, '..' and '.' allowed) or "%%% NAME = OTHER" (a second
** name of the file OTHER: the same file under another path, as a link
** gives).  Whatever the set (cycles through aliases, '..' spellings,
** missing files, nesting past the limit), no crash and no hang; a failed
** compile says why with at least one error.
*/
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tools/dsl/dsl.h"

namespace {

[[noreturn]] void Finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "include finding: %s\n%s\n", what, detail.c_str());
    std::abort();
}

/* A path with '.' and '..' folded, as the files of the set are named. */
std::string Fold(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

struct FileSet {
    std::map<std::string, std::string> texts;   /* folded name -> text */
    std::map<std::string, std::string> aliases; /* folded name -> the file it names */
};

void Split(const std::string& input, std::string* main, FileSet* set) {
    std::string sink; /* the lines after an alias belong to no file */
    std::string* current = main;
    size_t at = 0;
    while (at < input.size()) {
        size_t end = input.find('\n', at);
        if (end == std::string::npos) end = input.size();
        const std::string line = input.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, 4, "%%% ") != 0) {
            *current += line + "\n";
            continue;
        }
        const std::string spec = line.substr(4);
        const size_t eq = spec.find(" = ");
        if (eq != std::string::npos) {
            set->aliases[Fold(spec.substr(0, eq))] = Fold(spec.substr(eq + 3));
            current = &sink;
        } else {
            current = &set->texts[Fold(spec)];
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zel;
    if (size > 64 * 1024) return 0;
    std::string main;
    FileSet set;
    Split(std::string(reinterpret_cast<const char*>(data), size), &main, &set);
    const IncludeReader reader = [&set](const std::string& path, std::string* text,
                                        std::string* identity, std::string* reason) {
        std::string name = Fold(path);
        /* an alias of an alias is followed a few steps, as links are */
        for (int hop = 0; hop < 8 && set.aliases.count(name); ++hop) name = set.aliases[name];
        auto it = set.texts.find(name);
        if (it == set.texts.end()) {
            *reason = "no such file in the set";
            return false;
        }
        *text = it->second;
        *identity = "set:" + name;
        return true;
    };
    CompiledImage out;
    std::vector<Diagnostic> diags;
    const bool ok = CompileDescription(main, "main.zdl", &out, &diags, reader, "set:main.zdl");
    bool anyError = false;
    for (const Diagnostic& d : diags) {
        (void)FormatDiagnostic(d);
        anyError = anyError || d.severity == DIAG_ERROR;
    }
    if (!ok && !anyError) Finding("a failed compile without an error", main);
    return 0;
}
