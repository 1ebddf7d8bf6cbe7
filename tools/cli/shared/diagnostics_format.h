/*
** diagnostics_format.h - a description's diagnostics for machines: JSON of
** the tools' own shape, and SARIF 2.1.0 as code-scanning services read it.
**
** Both carry the diagnostics the text shows, every one that was kept (the
** text stops showing errors after DIAGNOSTIC_ERROR_LIMIT; a machine reads
** them all), each error or warning with its notes, which follow it in the
** text, as its own list.  File names and messages pass through EchoText as
** in the text, so both documents are valid UTF-8 whatever was written.
** Columns count characters, as the text's do (SARIF: "unicodeCodePoints").
**
** JSON:
**   {"diagnostics": [{"file", "line", "column", "severity", "message",
**                     "kind" (a warning's kind, else null),
**                     "notes": [{"file", "line", "column", "message"}]}],
**    "errors": N, "warnings": N, "warningsAsErrors": bool}
** A diagnostic of the whole image (no place) has line and column null; the
** counts include the diagnostics counted but not kept.
*/
#ifndef ZELDB_TOOLS_CLI_DIAGNOSTICS_FORMAT_H
#define ZELDB_TOOLS_CLI_DIAGNOSTICS_FORMAT_H

#include <string>
#include <vector>

#include "tools/dsl/dsl.h"

namespace zel::cli {

enum DiagnosticsFormat { DIAGNOSTICS_TEXT, DIAGNOSTICS_JSON, DIAGNOSTICS_SARIF };

/* "text", "json" or "sarif"; throws ToolError for any other word. */
DiagnosticsFormat ParseDiagnosticsFormat(const std::string& word);

std::string DiagnosticsJson(const std::vector<Diagnostic>& diags, bool warningsAsErrors);
/* tool and version name the driver of the run ("zeldbc", "1.4.0"). */
std::string DiagnosticsSarif(const std::vector<Diagnostic>& diags, bool warningsAsErrors,
                             const std::string& tool, const std::string& version);

} // namespace zel::cli

#endif /* ZELDB_TOOLS_CLI_DIAGNOSTICS_FORMAT_H */
