/*
** diagnostics.cpp - how diagnostics on a description are ordered, shown and
** turned into an exit status, and the "did you mean" of unknown words.
**
** A note always follows the diagnostic it explains: ordering moves a
** diagnostic together with its notes.  Showing stops after a fixed number
** of errors and says how many more there were; warnings and notes do not
** count towards it.  The source line under a diagnostic is the author's own
** text, its caret under the column (tabs kept, so the caret lines up).
** Nothing the author wrote reaches the terminal raw: the message, the file
** name and the source line go through EchoText, and a long line is shown
** as a window around the caret, so one diagnostic stays a few lines long.
** Lines end at LF, CR LF or a lone CR alike.
*/
#include <algorithm>

#include "tools/common/echo.h"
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

/* " [-Wname]" after a warning of a kind, else "". */
std::string KindSuffix(const Diagnostic& d) {
    if (d.severity != DIAG_WARNING || d.kind < 0 || d.kind >= WARNING_KIND_COUNT) return "";
    return std::string(" [-W") + WarningKindName(d.kind) + "]";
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

/* Characters of a message shown at most. */
enum { MESSAGE_MAX_CHARS = 1000 };
/* Characters of a source line shown around the caret: before it, and in all. */
enum { SHOWN_BEFORE_CARET = 40, SHOWN_LINE = 100 };
/* Characters of a line a diagnostic keeps on either side of its column. */
enum { KEPT_AROUND_COLUMN = SHOWN_LINE };

/* Whether a character takes two columns of a terminal (the wide East Asian
** ranges), so that a caret after it lines up. */
bool IsWide(uint32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) ||
           (cp >= 0x3041 && cp <= 0x33FF) || (cp >= 0x3400 && cp <= 0x4DBF) ||
           (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
           (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

/* One character of a source line as shown: its text and its width. */
struct Shown {
    std::string text;
    size_t width;
};

/* The line's characters as shown: a tab kept (width 1 here; the caret's
** padding copies it), a character that EchoText escapes as its escape. */
std::vector<Shown> ShownCharacters(const std::string& line) {
    std::vector<Shown> out;
    for (size_t i = 0; i < line.size();) {
        uint32_t cp = 0;
        const size_t len = Utf8SequenceLength(line, i, &cp);
        if (line[i] == '\t') {
            out.push_back({"\t", 1});
            i += 1;
        } else if (len == 0 || cp < 0x20 || cp == 0x7F) {
            const std::string e = EchoText(line.substr(i, 1), 0);
            out.push_back({e, e.size()});
            i += 1;
        } else {
            out.push_back({line.substr(i, len), IsWide(cp) ? 2u : 1u});
            i += len;
        }
    }
    return out;
}

} // namespace

std::string FormatDiagnostic(const Diagnostic& d) {
    if (d.omitted)
        return EchoText(d.file, 0) + ": note: " + std::to_string(d.omitted) + " more " +
               SeverityWord(d.severity) + (d.omitted == 1 ? "" : "s") + KindSuffix(d) +
               " counted, not kept";
    std::string s = EchoText(d.file, 0);
    if (d.line > 0) s += ":" + std::to_string(d.line) + ":" + std::to_string(d.column);
    /* each part of a message that came from the text is bounded where it is
    ** made; the whole is bounded too, whatever a message forgot */
    s += std::string(": ") + SeverityWord(d.severity) + ": " +
         EchoText(d.message, MESSAGE_MAX_CHARS) + KindSuffix(d);
    if (d.line > 0 && !d.sourceLine.empty()) {
        const std::vector<Shown> chars = ShownCharacters(d.sourceLine);
        const size_t n = chars.size();
        /* the caret's character in chars (n: just after the line) */
        const size_t caret =
            std::min(n, static_cast<size_t>(std::max(0, d.column - std::max(1, d.sourceFrom))));
        size_t from = caret, to = caret, width = 0;
        while (from > 0 && width + chars[from - 1].width <= SHOWN_BEFORE_CARET)
            width += chars[--from].width;
        while (to < n && width + chars[to].width <= SHOWN_LINE) width += chars[to++].width;
        while (from > 0 && width + chars[from - 1].width <= SHOWN_LINE)
            width += chars[--from].width;
        const std::string before = from > 0 || d.sourceFrom > 1 ? "..." : "";
        const std::string after = to < n || d.sourceCut ? "..." : "";
        const std::string number = std::to_string(d.line);
        const std::string gutter(number.size() < 5 ? 5 - number.size() : 0, ' ');
        s += "\n" + gutter + number + " | " + before;
        for (size_t i = from; i < to; ++i) s += chars[i].text;
        s += after + "\n" + gutter + std::string(number.size(), ' ') + " | " +
             std::string(before.size(), ' ');
        for (size_t i = from; i < caret; ++i)
            s += chars[i].text == "\t" ? std::string("\t") : std::string(chars[i].width, ' ');
        s += '^';
    }
    return s;
}

namespace {

/* What FormatDiagnostics leaves out, to be said in its last lines. */
struct LeftOut {
    size_t errors = 0;
    std::string errorFile;
    size_t warnings[WARNING_KIND_COUNT + 1] = {}; /* by kind; the last: of no kind */
    size_t allWarnings = 0;
    std::string warningFile;
};

size_t KindSlot(const Diagnostic& d) {
    return d.kind >= 0 && d.kind < WARNING_KIND_COUNT ? static_cast<size_t>(d.kind)
                                                      : size_t{WARNING_KIND_COUNT};
}

std::string LeftOutLines(const LeftOut& left, size_t maxErrors, size_t maxWarnings) {
    std::string out;
    if (left.errors)
        out += EchoText(left.errorFile, 0) + ": note: " + std::to_string(left.errors) +
               " more error" + (left.errors == 1 ? "" : "s") + " not shown (" +
               std::to_string(maxErrors) + " shown)\n";
    if (left.allWarnings) {
        out += EchoText(left.warningFile, 0) + ": note: " + std::to_string(left.allWarnings) +
               " more warning" + (left.allWarnings == 1 ? "" : "s") + " not shown (" +
               std::to_string(maxWarnings) + " of each kind shown):";
        const char* sep = " ";
        for (size_t k = 0; k <= WARNING_KIND_COUNT; ++k) {
            if (left.warnings[k] == 0) continue;
            out += sep + std::to_string(left.warnings[k]);
            if (k < WARNING_KIND_COUNT) out += std::string(" [-W") + WarningKindName(int(k)) + "]";
            sep = ", ";
        }
        out += "\n";
    }
    return out;
}

} // namespace

std::string FormatDiagnostics(const std::vector<Diagnostic>& diags, size_t maxErrors,
                              size_t maxWarnings) {
    std::string out;
    size_t errors = 0;
    size_t shownOf[WARNING_KIND_COUNT + 1] = {};
    LeftOut left;
    bool showing = true; /* whether the last error or warning was shown (its notes follow it) */
    for (const Diagnostic& d : diags) {
        if (d.severity == DIAG_NOTE) {
            if (showing) out += FormatDiagnostic(d) + "\n";
            continue;
        }
        const size_t count = d.omitted ? d.omitted : 1;
        if (d.severity == DIAG_ERROR) {
            showing = !d.omitted && (maxErrors == 0 || errors < maxErrors);
            errors += count;
            if (!showing) {
                left.errors += count;
                left.errorFile = d.file;
            }
        } else {
            size_t& shown = shownOf[KindSlot(d)];
            showing = !d.omitted && (maxWarnings == 0 || shown < maxWarnings);
            if (showing) {
                ++shown;
            } else {
                left.warnings[KindSlot(d)] += count;
                left.allWarnings += count;
                left.warningFile = d.file;
            }
        }
        if (showing) out += FormatDiagnostic(d) + "\n";
    }
    return out + LeftOutLines(left, maxErrors, maxWarnings);
}

void SilenceWarnings(std::vector<Diagnostic>* diags, const std::vector<bool>& silenced) {
    bool dropping = false;
    auto silent = [&](const Diagnostic& d) {
        if (d.severity != DIAG_NOTE)
            dropping = d.severity == DIAG_WARNING && d.kind >= 0 &&
                       static_cast<size_t>(d.kind) < silenced.size() && silenced[d.kind];
        return dropping;
    };
    diags->erase(std::remove_if(diags->begin(), diags->end(), silent), diags->end());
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
    size_t n = 0;
    for (const Diagnostic& d : diags)
        if (d.severity == s) n += d.omitted ? d.omitted : 1;
    return n;
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best;
    size_t bestDistance = 0;
    /* the distance table is word by candidate: no suggestion for a long word */
    if (word.size() > ECHO_MAX_CHARS) return best;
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
    return best.empty() ? std::string() : "; did you mean '" + prefix + EchoText(best) + "'?";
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
    auto lineBreak = [&](size_t k) {
        return text[k] == '\n' ||
               (text[k] == '\r' && (k + 1 >= text.size() || text[k + 1] != '\n'));
    };
    /* the byte after character `count` from byte at, at most end */
    auto skip = [&](size_t at, size_t end, size_t count) {
        while (count-- > 0 && at < end) at += std::max<size_t>(1, Utf8SequenceLength(text, at));
        return std::min(at, end);
    };
    /* the last character found on a long line: diagnostics come in the
    ** order of the text, so the next is found from there */
    size_t cacheLine = 0, cacheColumn = 0, cacheByte = 0;
    for (size_t i = from; i < diags->size(); ++i) {
        Diagnostic& d = (*diags)[i];
        if (d.line <= 0 || d.file != fileName) continue;
        if (starts.empty()) {
            starts.push_back(0);
            for (size_t k = 0; k < text.size(); ++k)
                if (lineBreak(k)) starts.push_back(k + 1);
        }
        const size_t l = static_cast<size_t>(d.line - 1);
        if (l >= starts.size()) continue;
        size_t begin = starts[l];
        /* the BOM of the first line is not the author's text */
        if (l == 0 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) begin = 3;
        size_t end = l + 1 < starts.size() ? starts[l + 1] - 1 : text.size();
        if (end > begin && text[end - 1] == '\r') --end;
        /* a long line: only the characters around the column */
        d.sourceFrom = 1;
        if (end - begin > 2 * KEPT_AROUND_COLUMN) {
            const size_t column = static_cast<size_t>(std::max(1, d.column));
            if (column > KEPT_AROUND_COLUMN + 1) {
                const size_t first = column - KEPT_AROUND_COLUMN; /* column of the first kept */
                if (cacheLine != l + 1 || cacheColumn > first) {
                    cacheLine = l + 1;
                    cacheColumn = 1;
                    cacheByte = begin;
                }
                cacheByte = skip(cacheByte, end, first - cacheColumn);
                cacheColumn = first;
                begin = cacheByte;
                d.sourceFrom = static_cast<int>(first);
            }
            const size_t cut = skip(begin, end, 2 * KEPT_AROUND_COLUMN);
            d.sourceCut = cut < end;
            end = cut;
        }
        d.sourceLine = text.substr(begin, end - begin);
    }
}

} // namespace dsl
} // namespace zel
