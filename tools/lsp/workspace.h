/*
** workspace.h - the descriptions the server knows: the documents the
** client has open, and for each description the last compile of it.
**
** A document is checked as the main file of a description unless another
** open description includes it: then its diagnostics, names and symbols
** come from that description's compile, which reads the document's text as
** the client has it.  Every file is compiled with its text as the editor
** holds it (open) or as the disk holds it (read through ReadInput, all the
** files of one compile under one budget), so a compile is never older than
** the last change the client told of or the last check.
**
** Paths are absolute and folded ('.' and '..' taken out), the form the
** server's URIs map to.
*/
#ifndef ZELDB_TOOLS_LSP_WORKSPACE_H
#define ZELDB_TOOLS_LSP_WORKSPACE_H

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/dsl/dsl.h"

namespace zel::lsp {

/* One compile of a description. */
struct Analysis {
    std::string root; /* the main file's path */
    CompiledImage image;
    std::vector<Diagnostic> diags;            /* file names as the compiler gives them */
    std::map<std::string, std::string> texts; /* every file read, by path (the root's too) */
    /* the files read from disk, each with what stat said of it then */
    std::map<std::string, std::pair<long long, long long>> disk; /* path -> (size, mtime) */
    /* The path of a file as the compiler names it (relative to the root's folder). */
    std::string PathOf(const std::string& shown) const;
};

/* The path folded: '.' and empty parts out, ".." taking the part before it. */
std::string FoldPath(const std::string& path);

class Workspace {
public:
    void Open(const std::string& path, const std::string& text);
    void Close(const std::string& path);
    bool IsOpen(const std::string& path) const { return open_.count(path) != 0; }
    /* The open document's text, else the text of a compile that read the
    ** file; null when neither has it. */
    const std::string* TextOf(const std::string& path) const;

    /* Compiles every description again. */
    void Check();
    /* Whether a file a compile read from disk has changed there since (its
    ** size or time of change, or it is gone): the compile is stale. */
    bool DiskChanged() const;
    const std::vector<std::unique_ptr<Analysis>>& Analyses() const { return analyses_; }
    /* The compile that read the file (its own description first), or null. */
    const Analysis* AnalysisOf(const std::string& path) const;

private:
    std::map<std::string, std::string> open_;
    std::vector<std::unique_ptr<Analysis>> analyses_;
    std::unique_ptr<Analysis> Compile(const std::string& root) const;
};

} // namespace zel::lsp

#endif /* ZELDB_TOOLS_LSP_WORKSPACE_H */
