/*
** dsl_fuzz.cpp - the description compiler, checker and decompiler on any
** text.  Whatever the text, no crash and no hang; a failed compile says why
** with at least one error; a compiled image passes the checker, decompiles
** to text that compiles, and that text gives the same tables.  The
** formatter's layout of the text is its own layout, and compiles as the
** text does: to the same tables, or to errors too.
*/
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support/same_tables.h"
#include "tools/dsl/dsl.h"

namespace {

[[noreturn]] void Finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "dsl finding: %s\n%s\n", what, detail.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zel;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CompiledImage first;
    std::vector<Diagnostic> diags;
    /* An include is parsed and refused: the fuzzer reads no file. */
    const IncludeReader noFiles = [](const std::string&, std::string*, std::string*, std::string* reason) {
        *reason = "the fuzzer reads no file";
        return false;
    };
    const bool ok = CompileDescription(text, "fuzz.zdl", &first, &diags, noFiles);
    std::string formatted, twice;
    std::vector<Diagnostic> formatDiags;
    if (FormatDescription(text, "fuzz.zdl", &formatted, &formatDiags)) {
        if (!FormatDescription(formatted, "fuzz.zdl", &twice, &formatDiags) || twice != formatted)
            Finding("formatting a formatted text changed it", formatted);
        CompiledImage laidOut;
        std::vector<Diagnostic> laidOutDiags;
        if (CompileDescription(formatted, "fuzz.zdl", &laidOut, &laidOutDiags, noFiles) != ok)
            Finding("the formatted text compiles where the text does not, or the reverse",
                    formatted);
        if (ok && fuzz::FirstDifferentTable(first.tables, laidOut.tables))
            Finding("formatting changed a table", formatted);
    } else if (formatDiags.empty()) {
        Finding("a text the formatter refuses without a diagnostic", "");
    }
    bool anyError = false;
    for (const Diagnostic& d : diags) {
        (void)FormatDiagnostic(d);
        anyError = anyError || d.severity == DIAG_ERROR;
    }
    if (!ok) {
        if (!anyError) Finding("a failed compile without an error", "");
        return 0;
    }

    const DataBaseImage img = first.Image();
    const std::vector<std::string> problems = CheckImage(img, 0);
    if (!problems.empty()) Finding("a compiled image fails the checker", problems.front());
    (void)FormatStats(ComputeStats(img));

    const std::string back = DecompileImage(img);
    CompiledImage second;
    std::vector<Diagnostic> again;
    if (!CompileDescription(back, "decompiled.zdl", &second, &again))
        Finding("decompiled text does not compile",
                (again.empty() ? std::string() : FormatDiagnostic(again.front())) + "\n" + back);
    if (const char* table = fuzz::FirstDifferentTable(first.tables, second.tables))
        Finding("the round trip changed a table",
                std::string(table) + ": " + fuzz::NodeDifference(first.tables, second.tables) +
                    "\n" + back);
    return 0;
}
