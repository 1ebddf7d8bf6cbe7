/*
** text_report.h - what the passes that report on a compiled description
** (warnings.cpp, image_problems.cpp) stand on: the parsed text, the image
** it gave with its node origins, and diagnostics added in the text's terms.
**
** A diagnostic without a file of its own is in the file being compiled; a
** key is named as the text names it: "key 0x1003 (paper_size)", or
** "key 0x1003" when the text gives it no name.  Names are echoed through
** EchoText, so a message stays printable and short whatever was written.
*/
#ifndef ZELDB_TOOLS_DSL_TEXT_REPORT_H
#define ZELDB_TOOLS_DSL_TEXT_REPORT_H

#include <map>
#include <string>
#include <vector>

#include "tools/common/echo.h"
#include "tools/dsl/ast.h"

namespace zel {
namespace dsl {

class TextReport {
protected:
    TextReport(const AstDescription& d, const CompiledImage& ci, const std::string& file,
               DiagnosticList* diags)
        : d_(d), ci_(ci), img_(ci.Image()), file_(file), diags_(diags) {
        for (const AstKeySymbol& k : d.keySymbols) keyNames_[k.key] = k.name;
    }

    void Add(const std::string& file, int line, int column, const std::string& message,
             Severity severity, WarningKind kind = WARN_NONE) {
        Diagnostic d{file.empty() ? file_ : file, line, column, message};
        d.severity = severity;
        d.kind = kind;
        diags_->Add(std::move(d));
    }

    /* " (name)" when the text names the key, else "". */
    std::string KeyName(uint32_t key) const {
        auto it = keyNames_.find(key);
        return it != keyNames_.end() ? " (" + EchoText(it->second) + ")" : std::string();
    }
    std::string KeyText(uint32_t key) const { return Fmt("key 0x%04X", key) + KeyName(key); }

    const AstDescription& d_;
    const CompiledImage& ci_;
    const DataBaseImage img_;
    const std::string& file_;
    DiagnosticList* diags_;
    std::map<uint32_t, std::string> keyNames_;
};

} // namespace dsl
} // namespace zel

#endif /* ZELDB_TOOLS_DSL_TEXT_REPORT_H */
