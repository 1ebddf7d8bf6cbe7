/*
** diagnostics.cpp - the compiler's diagnostics in the protocol's form:
** the same words at the same places as `check` gives them, each note as
** related information of the diagnostic it follows, a warning's kind as
** its code (see features.h).
*/
#include <memory>
#include <set>

#include "tools/common/echo.h"
#include "tools/lsp/features.h"

namespace zel::lsp {

namespace {

enum { LSP_SEVERITY_ERROR = 1, LSP_SEVERITY_WARNING = 2 }; /* the protocol's numbers */
/* As the text bounds a message. */
enum { MESSAGE_MAX_CHARS = 1000 };

/* The texts of the files diagnostics stand in, each indexed once. */
class Indexes {
public:
    explicit Indexes(const Workspace& ws) : ws_(ws) {}
    /* The range of a diagnostic in its file (the file's start when it has no place). */
    Json RangeIn(const Analysis& a, const std::string& path, const Diagnostic& d, Encoding e) {
        auto it = a.texts.find(path);
        const std::string* text = it != a.texts.end() ? &it->second : ws_.TextOf(path);
        if (!text || d.line <= 0) return RangeOf(std::string(), 0, 0, e);
        auto known = indexes_.find(text);
        if (known == indexes_.end())
            known = indexes_.emplace(text, std::make_unique<TextIndex>(*text)).first;
        return RangeAt(*known->second, d.line, d.column, e);
    }

private:
    const Workspace& ws_;
    std::map<const std::string*, std::unique_ptr<TextIndex>> indexes_;
};

std::string Message(const Diagnostic& d) {
    if (d.omitted)
        return std::to_string(d.omitted) + " more " +
               (d.severity == DIAG_WARNING ? "warnings" : "errors") + " counted, not kept";
    return EchoText(d.message, MESSAGE_MAX_CHARS);
}

} // namespace

std::map<std::string, Json> DiagnosticsByFile(const Workspace& ws, Encoding e) {
    std::map<std::string, Json> out;
    std::map<std::string, std::set<std::string>> seen; /* a file two compiles read */
    Indexes indexes(ws);
    for (const auto& a : ws.Analyses()) {
        for (const auto& t : a->texts) out.emplace(t.first, Json::array());
        const std::vector<Diagnostic>& ds = a->diags;
        for (size_t i = 0; i < ds.size(); ++i) {
            const Diagnostic& d = ds[i];
            if (d.severity == DIAG_NOTE) continue;
            const std::string path = d.line > 0 ? a->PathOf(d.file) : a->root;
            Json j = {
                {"range", indexes.RangeIn(*a, path, d, e)},
                {"severity", d.severity == DIAG_ERROR ? LSP_SEVERITY_ERROR : LSP_SEVERITY_WARNING},
                {"source", "zeldb"},
                {"message", Message(d)}};
            if (d.severity == DIAG_WARNING && d.kind != WARN_NONE)
                j["code"] = WarningKindName(d.kind);
            Json related = Json::array();
            for (size_t k = i + 1; k < ds.size() && ds[k].severity == DIAG_NOTE; ++k) {
                const std::string notePath = ds[k].line > 0 ? a->PathOf(ds[k].file) : a->root;
                related.push_back(
                    {{"location", LocationOf(notePath, indexes.RangeIn(*a, notePath, ds[k], e))},
                     {"message", Message(ds[k])}});
            }
            if (!related.empty()) j["relatedInformation"] = related;
            if (seen[path].insert(j.dump()).second) out[path].push_back(j);
        }
    }
    return out;
}

} // namespace zel::lsp
