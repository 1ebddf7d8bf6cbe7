/*
** load.cpp - reading a description from a file or from standard input.
**
** A file that cannot be read (missing, a directory, no permission, a read
** error) is one diagnostic at line 0 that names the system's reason and is
** marked as a file error, so that every tool answers it with the same exit
** status.  "-" is standard input, shown as "<stdin>" in diagnostics.  The
** reading itself is the tools' one routine (tools/common/file_io.h).
*/
#include "tools/common/file_io.h"
#include "tools/dsl/dsl.h"

namespace zel {

bool ReadDescriptionFile(const std::string& path, std::string* text, Diagnostic* problem) {
    std::string reason;
    if (ReadInputFile(path, text, &reason)) return true;
    problem->file = path == "-" ? "<stdin>" : path;
    problem->line = problem->column = 0;
    problem->severity = DIAG_ERROR;
    problem->fileError = true;
    problem->message = "cannot read the file: " + reason;
    return false;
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
