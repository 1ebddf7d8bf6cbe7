/*
** diagnostic_list.cpp - keeping the first diagnostics of each kind and
** counting the rest (see diagnostic_list.h).
*/
#include "tools/dsl/diagnostic_list.h"

namespace zel {
namespace dsl {

DiagnosticList::DiagnosticList(std::vector<Diagnostic>* kept, const std::string& file)
    : kept_(kept), file_(file) {}

// Slots: 0 holds errors, 1 warnings of no kind, 2 + kind each warning kind, and KINDS notes, which
// no total counts; a warning of kind 3 lands in slot 5.
int DiagnosticList::Slot(const Diagnostic& d) {
    if (d.severity == DIAG_NOTE) return KINDS;
    if (d.severity == DIAG_ERROR) return 0;
    return d.kind >= 0 && d.kind < WARNING_KIND_COUNT ? 2 + d.kind : 1;
}

void DiagnosticList::Add(Diagnostic d) {
    const int slot = Slot(d);
    bool keep;
    if (slot == KINDS) {
        keep = lastKept_; /* a note goes where its diagnostic went */
    } else {
        ++added_[slot];
        keep = keptOf_[slot] < DIAGNOSTICS_KEPT;
        if (keep) ++keptOf_[slot];
        lastKept_ = keep;
    }
    // The log keeps slot, or -1 - slot when dropped, so Rewind can undo each entry exactly; a
    // dropped error logs -1.
    log_.push_back(static_cast<int16_t>(keep ? slot : -1 - slot));
    if (keep) kept_->push_back(std::move(d));
}

void DiagnosticList::Rewind(size_t mark) {
    while (log_.size() > mark) {
        const int entry = log_.back();
        log_.pop_back();
        const bool kept = entry >= 0;
        const int slot = kept ? entry : -1 - entry;
        // Kept diagnostics were appended in log order, so the newest one is at the vector's back,
        // as long as nothing else appended after it.
        if (kept) kept_->pop_back();
        if (slot == KINDS) continue;
        --added_[slot];
        if (kept) --keptOf_[slot];
    }
    // Recomputed from the newest remaining non-note entry so the next note follows it; with none
    // left it is true, as at construction.
    lastKept_ = true;
    for (size_t i = log_.size(); i-- > 0;) {
        const int slot = log_[i] >= 0 ? log_[i] : -1 - log_[i];
        if (slot == KINDS) continue;
        lastKept_ = log_[i] >= 0;
        break;
    }
}

void DiagnosticList::Close() {
    if (closed_) return;
    closed_ = true;
    for (int slot = 0; slot < KINDS; ++slot) {
        if (added_[slot] == keptOf_[slot]) continue;
        Diagnostic d{file_, 0, 0, std::string()};
        d.severity = slot == 0 ? DIAG_ERROR : DIAG_WARNING;
        d.kind = slot >= 2 ? static_cast<WarningKind>(slot - 2) : WARN_NONE;
        // Only the dropped ones: 130 warnings of a kind with 100 kept gives 30.
        d.omitted = added_[slot] - keptOf_[slot];
        kept_->push_back(d);
    }
}

} // namespace dsl
} // namespace zel
