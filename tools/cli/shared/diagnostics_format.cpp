/*
** diagnostics_format.cpp - diagnostics as JSON and as SARIF 2.1.0.
**
** Both walk the diagnostics as groups: an error or a warning and the notes
** after it.  Entries that stand for diagnostics counted but not kept are
** left out of the lists and counted in the totals (JSON) or in the run's
** properties (SARIF).  Under -Werror a warning is SARIF level "error", as
** it fails the run.
*/
#include "tools/cli/shared/diagnostics_format.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "tools/cli/shared/cli.h"
#include "tools/cli/shared/json.h"
#include "tools/common/echo.h"

namespace zel::cli {

namespace {

/* As the text bounds a message (diagnostics.cpp). */
enum { MESSAGE_MAX_CHARS = 1000 };

// Every message and note passes through EchoText with the same MESSAGE_MAX_CHARS bound, so JSON
// and SARIF carry the same escaped, bounded text.
std::string MessageText(const Diagnostic& d) { return EchoText(d.message, MESSAGE_MAX_CHARS); }

// Any severity that is neither warning nor note reads as "error"; the word is JSON's severity and,
// for a warning with no kind name, the SARIF rule id.
const char* SeverityWord(Severity s) {
    return s == DIAG_WARNING ? "warning" : s == DIAG_NOTE ? "note" : "error";
}

/* A warning's kind name ("unread-leaf"), or "" */
std::string KindName(const Diagnostic& d) {
    // Only a warning has a kind here; an error or note gets "", which JSON writes as null and
    // RuleId replaces with the severity word.
    return d.severity == DIAG_WARNING ? WarningKindName(d.kind) : "";
}

/* Each error or warning with the notes after it (notes before any are dropped). */
template <typename F>
void ForEachGroup(const std::vector<Diagnostic>& diags, F f) {
    // Example: [warning, note, note, error] calls f with the warning and notes 1..2, sets i to 2,
    // and the loop moves on to the error at 3; notes before the first leader are skipped one by
    // one by the continue.
    for (size_t i = 0; i < diags.size(); ++i) {
        if (diags[i].severity == DIAG_NOTE) continue;
        size_t end = i + 1;
        while (end < diags.size() && diags[end].severity == DIAG_NOTE) ++end;
        // An omitted leader is dropped together with its notes, since i still moves past them.
        if (!diags[i].omitted) f(diags[i], &diags[i + 1], &diags[end]);
        i = end - 1;
    }
}

Json Place(const Diagnostic& d) {
    Json j;
    j["file"] = EchoText(d.file, 0);
    // A line of 0 or less means the diagnostic has no place in the file, so both line and column
    // are null and the column is not read.
    j["line"] = d.line > 0 ? Json(d.line) : Json(nullptr);
    j["column"] = d.line > 0 ? Json(d.column) : Json(nullptr);
    return j;
}

/* A relative path as a URI reference: unreserved characters and '/' kept,
** every other byte percent-encoded (a backslash becomes '/'). */
std::string UriOf(const std::string& path) {
    std::string out;
    for (char ch : path) {
        const unsigned char c = static_cast<unsigned char>(ch);
        // Backslashes become '/' before any encoding, so "a b\c.zdl" gives "a%20b/c.zdl".
        if (ch == '\\') {
            out += '/';
        } else if (std::isalnum(c) || ch == '-' || ch == '.' || ch == '_' || ch == '~' ||
                   ch == '/') {
            out += ch;
        } else {
            // Four chars hold '%', two hex digits and the terminator; the unsigned byte keeps
            // values above 0x7F as two digits, so 0xE9 gives "%E9".
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

Json SarifLocation(const Diagnostic& d) {
    Json physical;
    physical["artifactLocation"] = {{"uri", UriOf(d.file)}};
    if (d.line > 0)
        physical["region"] = {{"startLine", d.line}, {"startColumn", std::max(1, d.column)}};
    return {{"physicalLocation", physical}};
}

// The ids match SarifRules: a kind name, or the generic "error" or "warning"; a note never leads a
// group, so no "note" rule is needed.
std::string RuleId(const Diagnostic& d) {
    const std::string kind = KindName(d);
    return kind.empty() ? std::string(SeverityWord(d.severity)) : kind;
}

Json SarifRules() {
    Json rules = Json::array();
    rules.push_back({{"id", "error"},
                     {"shortDescription", {{"text", "an error in the description"}}},
                     {"defaultConfiguration", {{"level", "error"}}}});
    rules.push_back({{"id", "warning"},
                     {"shortDescription", {{"text", "a warning of no kind"}}},
                     {"defaultConfiguration", {{"level", "warning"}}}});
    // One rule per warning kind after the two generic ones, so every ruleId a result carries is
    // declared.
    for (int k = 0; k < WARNING_KIND_COUNT; ++k)
        rules.push_back({{"id", WarningKindName(k)},
                         {"shortDescription", {{"text", WarningKindHelp(k)}}},
                         {"defaultConfiguration", {{"level", "warning"}}}});
    return rules;
}

} // namespace

DiagnosticsFormat ParseDiagnosticsFormat(const std::string& word) {
    // An empty word, the option left out, means the plain text form.
    if (word.empty() || word == "text") return DIAGNOSTICS_TEXT;
    if (word == "json") return DIAGNOSTICS_JSON;
    if (word == "sarif") return DIAGNOSTICS_SARIF;
    throw ToolError("--diagnostics-format: '" + EchoText(word) +
                    "' is not a format (text, json or sarif)");
}

std::string DiagnosticsJson(const std::vector<Diagnostic>& diags, bool warningsAsErrors) {
    Json list = Json::array();
    ForEachGroup(diags, [&](const Diagnostic& d, const Diagnostic* note, const Diagnostic* end) {
        Json j = Place(d);
        j["severity"] = SeverityWord(d.severity);
        j["message"] = MessageText(d);
        const std::string kind = KindName(d);
        j["kind"] = kind.empty() ? Json(nullptr) : Json(kind);
        Json notes = Json::array();
        for (; note != end; ++note) {
            Json n = Place(*note);
            n["message"] = MessageText(*note);
            notes.push_back(n);
        }
        j["notes"] = notes;
        list.push_back(j);
    });
    Json out;
    out["diagnostics"] = list;
    // The totals count the whole list, omitted entries included, while the diagnostics array holds
    // only the kept groups.
    out["errors"] = CountDiagnostics(diags, DIAG_ERROR);
    out["warnings"] = CountDiagnostics(diags, DIAG_WARNING);
    out["warningsAsErrors"] = warningsAsErrors;
    return JsonText(out);
}

std::string DiagnosticsSarif(const std::vector<Diagnostic>& diags, bool warningsAsErrors,
                             const std::string& tool, const std::string& version) {
    Json results = Json::array();
    ForEachGroup(diags, [&](const Diagnostic& d, const Diagnostic* note, const Diagnostic* end) {
        Json r;
        r["ruleId"] = RuleId(d);
        // Under -Werror every result is "error", matching the failed run; only notes keep no
        // level, as they are never leaders.
        r["level"] = d.severity == DIAG_ERROR || warningsAsErrors ? "error" : "warning";
        r["message"] = {{"text", MessageText(d)}};
        r["locations"] = Json::array({SarifLocation(d)});
        Json related = Json::array();
        // Related location ids restart at 1 within each result.
        for (int id = 1; note != end; ++note, ++id) {
            Json n = SarifLocation(*note);
            n["id"] = id;
            n["message"] = {{"text", MessageText(*note)}};
            related.push_back(n);
        }
        // The key is written only when the diagnostic has notes.
        if (!related.empty()) r["relatedLocations"] = related;
        results.push_back(r);
    });
    Json driver = {{"name", tool}, {"version", version}, {"rules", SarifRules()}};
    // The run states that column numbers count Unicode code points; the totals sit in its
    // properties, omitted entries included.
    Json run = {{"tool", {{"driver", driver}}},
                {"columnKind", "unicodeCodePoints"},
                {"results", results},
                {"properties",
                 {{"errors", CountDiagnostics(diags, DIAG_ERROR)},
                  {"warnings", CountDiagnostics(diags, DIAG_WARNING)}}}};
    Json out = {{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
                {"version", "2.1.0"},
                {"runs", Json::array({run})}};
    return JsonText(out);
}

} // namespace zel::cli
