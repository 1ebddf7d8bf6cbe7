/*
** diagnostics.cpp - how diagnostics on a description are ordered, shown and
** turned into an exit status, and the "did you mean" of unknown words.
**
** A note always follows the diagnostic it explains: ordering moves a
** diagnostic together with its notes.  Showing stops after a fixed number
** of errors and says how many more there were; warnings and notes do not
** count towards it.  The source line under a diagnostic is the author's own
** text, its caret under the column (tabs kept, so the caret lines up).
*/
#include <algorithm>

#include "tools/dsl/ast.h"

namespace zel {

namespace {

const char* SeverityWord(Severity s) {
    switch (s) {
    case DIAG_WARNING: return "warning";
    case DIAG_NOTE: return "note";
    default: return "error";
    }
}

/* Edit distance with adjacent transpositions ("swtich" is one edit from
** "switch"), case-insensitive. */
size_t Distance(const std::string& a, const std::string& b) {
    const size_t n = a.size(), m = b.size();
    std::vector<std::vector<size_t>> d(n + 1, std::vector<size_t>(m + 1));
    for (size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            d[i][j] =
                std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

} // namespace

std::string FormatDiagnostic(const Diagnostic& d) {
    std::string s = d.file;
    if (d.line > 0) s += ":" + std::to_string(d.line) + ":" + std::to_string(d.column);
    s += std::string(": ") + SeverityWord(d.severity) + ": " + d.message;
    if (d.line > 0 && !d.sourceLine.empty()) {
        const std::string number = std::to_string(d.line);
        const std::string gutter(number.size() < 5 ? 5 - number.size() : 0, ' ');
        s += "\n" + gutter + number + " | " + d.sourceLine + "\n" + gutter +
             std::string(number.size(), ' ') + " | ";
        for (int c = 1; c < d.column; ++c) {
            const size_t i = static_cast<size_t>(c - 1);
            s += i < d.sourceLine.size() && d.sourceLine[i] == '\t' ? '\t' : ' ';
        }
        s += '^';
    }
    return s;
}

std::string FormatDiagnostics(const std::vector<Diagnostic>& diags, size_t maxErrors) {
    std::string out;
    size_t errors = 0, hidden = 0;
    bool showing = true; /* whether the last error was shown (its notes follow it) */
    std::string file;
    for (const Diagnostic& d : diags) {
        if (d.severity == DIAG_ERROR) {
            showing = maxErrors == 0 || errors < maxErrors;
            ++errors;
            if (!showing) {
                ++hidden;
                file = d.file;
                continue;
            }
        } else if (d.severity == DIAG_NOTE && !showing) {
            continue;
        }
        out += FormatDiagnostic(d) + "\n";
    }
    if (hidden)
        out += file + ": note: " + std::to_string(hidden) + " more error" +
               (hidden == 1 ? "" : "s") + " not shown (" + std::to_string(maxErrors) + " shown)\n";
    return out;
}

int DiagnosticsExitStatus(const std::vector<Diagnostic>& diags, bool warningsAsErrors) {
    int status = 0;
    for (const Diagnostic& d : diags) {
        if (d.fileError) return 2;
        if (d.severity == DIAG_ERROR || (warningsAsErrors && d.severity == DIAG_WARNING))
            status = 1;
    }
    return status;
}

size_t CountDiagnostics(const std::vector<Diagnostic>& diags, Severity s) {
    return static_cast<size_t>(std::count_if(diags.begin(), diags.end(),
                                             [s](const Diagnostic& d) { return d.severity == s; }));
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best;
    size_t bestDistance = 0;
    const size_t limit = std::max<size_t>(1, word.size() / 3);
    for (const std::string& c : candidates) {
        if (c == word || c.empty()) continue;
        /* the distance is at least the difference in length: skip cheaply */
        const size_t gap = c.size() > word.size() ? c.size() - word.size() : word.size() - c.size();
        if (gap > limit) continue;
        const size_t dist = Distance(word, c);
        if (dist <= limit && (best.empty() || dist < bestDistance)) {
            best = c;
            bestDistance = dist;
        }
    }
    return best;
}

std::string Suggest(const std::string& word, const std::vector<std::string>& candidates,
                    const std::string& prefix) {
    const std::string best = DidYouMean(word, candidates);
    return best.empty() ? std::string() : "; did you mean '" + prefix + best + "'?";
}

namespace dsl {

void OrderDiagnostics(std::vector<Diagnostic>* diags, size_t from) {
    /* groups: a diagnostic and the notes after it */
    std::vector<std::pair<size_t, size_t>> groups; /* first, end */
    for (size_t i = from; i < diags->size(); ++i) {
        if ((*diags)[i].severity == DIAG_NOTE && !groups.empty())
            groups.back().second = i + 1;
        else
            groups.push_back({i, i + 1});
    }
    auto key = [&](const std::pair<size_t, size_t>& g) {
        const Diagnostic& d = (*diags)[g.first];
        /* problems of the whole image (line 0) last */
        return std::make_pair(d.line > 0 ? d.line : 1 << 30, d.column);
    };
    std::stable_sort(groups.begin(), groups.end(),
                     [&](const std::pair<size_t, size_t>& a, const std::pair<size_t, size_t>& b) {
                         return key(a) < key(b);
                     });
    std::vector<Diagnostic> sorted(diags->begin(), diags->begin() + static_cast<long>(from));
    sorted.reserve(diags->size());
    for (const auto& g : groups)
        for (size_t i = g.first; i < g.second; ++i) sorted.push_back(std::move((*diags)[i]));
    diags->swap(sorted);
}

void AttachSourceLines(std::vector<Diagnostic>* diags, size_t from, const std::string& text,
                       const std::string& fileName) {
    std::vector<size_t> starts; /* made only when a diagnostic needs it */
    for (size_t i = from; i < diags->size(); ++i) {
        Diagnostic& d = (*diags)[i];
        if (d.line <= 0 || d.file != fileName) continue;
        if (starts.empty()) {
            starts.push_back(0);
            for (size_t k = 0; k < text.size(); ++k)
                if (text[k] == '\n') starts.push_back(k + 1);
        }
        const size_t l = static_cast<size_t>(d.line - 1);
        if (l >= starts.size()) continue;
        size_t end = text.find('\n', starts[l]);
        if (end == std::string::npos) end = text.size();
        if (end > starts[l] && text[end - 1] == '\r') --end;
        d.sourceLine = text.substr(starts[l], end - starts[l]);
        /* the BOM of the first line is not the author's text */
        if (l == 0 && d.sourceLine.compare(0, 3, "\xEF\xBB\xBF") == 0) d.sourceLine.erase(0, 3);
    }
}

} // namespace dsl
} // namespace zel
