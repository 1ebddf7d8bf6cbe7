/*
** load.cpp - reading a description from a file or from standard input.
**
** A file that cannot be read (missing, a directory, no permission, a read
** error) is one diagnostic at line 0 that names the system's reason and is
** marked as a file error, so that every tool answers it with the same exit
** status.  "-" is standard input, shown as "<stdin>" in diagnostics.
*/
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "tools/dsl/dsl.h"

namespace zel {

namespace {

bool ReadAll(std::FILE* f, std::string* text) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
    return !std::ferror(f);
}

} // namespace

bool ReadDescriptionFile(const std::string& path, std::string* text, Diagnostic* problem) {
    text->clear();
    const bool isStdin = path == "-";
    const std::string shown = isStdin ? "<stdin>" : path;
    auto fail = [&](int err) {
        problem->file = shown;
        problem->line = problem->column = 0;
        problem->severity = DIAG_ERROR;
        problem->fileError = true;
        problem->message = std::string("cannot read the file: ") + std::strerror(err);
        return false;
    };
    if (isStdin) {
#ifdef _WIN32
        _setmode(_fileno(stdin), _O_BINARY);
#endif
        errno = 0;
        if (!ReadAll(stdin, text)) return fail(errno ? errno : EIO);
        return true;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return fail(errno);
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return fail(errno ? errno : EACCES);
    errno = 0;
    const bool ok = ReadAll(f, text);
    const int err = errno ? errno : EIO;
    std::fclose(f);
    if (!ok) return fail(err);
    return true;
}

bool LoadDescriptionFile(const std::string& path, CompiledImage* out,
                         std::vector<Diagnostic>* diags) {
    std::string text;
    Diagnostic problem;
    if (!ReadDescriptionFile(path, &text, &problem)) {
        diags->push_back(problem);
        return false;
    }
    return CompileDescription(text, path == "-" ? "<stdin>" : path, out, diags);
}

} // namespace zel
