/*
** diagnostic_list.h - where the compiler's passes put their diagnostics,
** so that no input can make them hold more than a bounded number.
**
** Every diagnostic added is counted; the first DIAGNOSTICS_KEPT of each
** kind (the errors are one kind, the warnings of each WarningKind one, the
** warnings of no kind one) are kept in the caller's vector, each with the
** notes that follow it; past that they are counted only, their notes
** dropped with them.  Close appends, for each kind that had more, one
** entry with no place (line 0) whose `omitted` holds the count of those
** not kept: FormatDiagnostics and CountDiagnostics count them, so the
** reader still learns how many there were.
*/
#ifndef ZELDB_TOOLS_DSL_DIAGNOSTIC_LIST_H
#define ZELDB_TOOLS_DSL_DIAGNOSTIC_LIST_H

#include <cstdint>
#include <vector>

#include "tools/dsl/dsl.h"

namespace zel {
namespace dsl {

enum : size_t { DIAGNOSTICS_KEPT = 100 };

class DiagnosticList {
public:
    /* file: what the entries Close appends are said to be in. */
    DiagnosticList(std::vector<Diagnostic>* kept, const std::string& file);

    void Add(Diagnostic d);
    /* How many were added (kept or counted, notes too): a mark to compare
    ** with, or to Rewind to. */
    size_t Count() const { return log_.size(); }
    /* How many errors were added. */
    size_t Errors() const { return added_[0]; }
    /* Withdraws every diagnostic added after Count() was mark. */
    void Rewind(size_t mark);
    /* Appends the count of each kind that was not all kept (once). */
    void Close();

private:
    enum { KINDS = WARNING_KIND_COUNT + 2 };
    static int Slot(const Diagnostic& d);
    std::vector<Diagnostic>* kept_;
    std::string file_;
    /* per diagnostic added: its slot (KINDS for a note), -1 - that when it
    ** was not kept */
    std::vector<int16_t> log_;
    size_t added_[KINDS] = {};
    size_t keptOf_[KINDS] = {};
    bool lastKept_ = true; /* whether the last diagnostic that was no note was kept */
    bool closed_ = false;
};

} // namespace dsl
} // namespace zel

#endif /* ZELDB_TOOLS_DSL_DIAGNOSTIC_LIST_H */
