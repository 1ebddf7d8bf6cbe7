/*
** warning_kinds.h - the kinds of warning, as warning_kinds.def lists them.
**
** Every warning carries its kind: it is shown after the message
** ("[-Wunread-leaf]"), -Wno-NAME silences it, and the diagnostics of one
** kind are kept and shown up to a limit each (dsl.h, FormatDiagnostics).
*/
#ifndef ZELDB_TOOLS_DSL_WARNING_KINDS_H
#define ZELDB_TOOLS_DSL_WARNING_KINDS_H

#include <cstddef>
#include <string>

namespace zel {

enum WarningKind {
    WARN_NONE = -1, /* an error or a note, or a warning of no kind */
#define WARNING_KIND(enumerator, name, help) enumerator,
#include "tools/dsl/warning_kinds.def"
    WARNING_KIND_COUNT
};

/* The kind's name ("unread-leaf"), "" for WARN_NONE or out of range. */
const char* WarningKindName(int kind);
/* The kind's line of help, "" for WARN_NONE or out of range. */
const char* WarningKindHelp(int kind);
/* The kind named name, WARN_NONE when none is. */
WarningKind WarningKindByName(const std::string& name);

} // namespace zel

#endif /* ZELDB_TOOLS_DSL_WARNING_KINDS_H */
