/*
** zeldbc - the description compiler.
**
**   zeldbc compile|check|decompile|emit|stats [-o OUT] [--symbol NAME] [-Werror] FILE
**
** compile: compiles FILE and reports its errors (writes nothing unless -o,
**          which gets the emitted C++).
** check:   compiles FILE and checks the image.
** decompile: compiles FILE and renders the image back as a description.
** emit:    the C++ tables of the image (symbol zel::kShippedImage).
** stats:   sizes and counts of the image.
** FILE "-" is standard input.  Diagnostics go to stderr as
** "file:line:col: error|warning: message" with the source line and a caret;
** after 20 errors the rest are counted, not shown.  Exit status: 1 on errors
** (and on warnings with -Werror / --warnings-as-errors), 2 on a usage error
** or a file that cannot be read.  Nothing is written when the status is not 0.
*/
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tools/dsl/dsl.h"

namespace {

int Usage(const char* msg) {
    if (msg) std::fprintf(stderr, "zeldbc: %s\n", msg);
    std::fprintf(stderr,
                 "usage: zeldbc compile|check|decompile|emit|stats [-o OUT] [--symbol NAME] "
                 "[-Werror] FILE\n"
                 "  compile    compile FILE, report errors (-o: write the C++ tables)\n"
                 "  check      compile FILE and check every invariant of its image\n"
                 "  decompile  compile FILE and render its image back as a description\n"
                 "  emit       write the image as C++ constant tables (default symbol\n"
                 "             zel::kShippedImage)\n"
                 "  stats      print the image's sizes and counts\n"
                 "  FILE '-' reads standard input; -Werror (--warnings-as-errors) makes\n"
                 "  warnings fail the run\n");
    return 2;
}

bool WriteOut(const std::string& path, const std::string& text) {
    if (path.empty() || path == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0;
    }
    /* write beside the target and rename, so a failed run leaves no half file */
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f) {
            std::fprintf(stderr, "zeldbc: cannot write %s\n", tmp.c_str());
            return false;
        }
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
        f.close();
        if (!f) {
            std::fprintf(stderr, "zeldbc: cannot write %s\n", tmp.c_str());
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "zeldbc: cannot write %s\n", path.c_str());
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage(nullptr);
    const std::string cmd = argv[1];
    if (cmd == "-h" || cmd == "--help" || cmd == "help") {
        Usage(nullptr);
        return 0;
    }
    if (cmd != "compile" && cmd != "check" && cmd != "decompile" && cmd != "emit" && cmd != "stats")
        return Usage(("unknown command '" + cmd + "'").c_str());
    std::string out, file, symbol = "zel::kShippedImage";
    bool werror = false;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-Werror" || a == "--warnings-as-errors") {
            werror = true;
        } else if (a == "-o" || a == "--symbol") {
            if (i + 1 >= argc) return Usage(("'" + a + "' needs a value").c_str());
            (a == "-o" ? out : symbol) = argv[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage(("unknown option '" + a + "'").c_str());
        } else if (file.empty()) {
            file = a;
        } else {
            return Usage("only one FILE");
        }
    }
    if (file.empty()) return Usage("no FILE");
    /* the symbol goes into C++ source: a qualified identifier and nothing else */
    for (size_t i = 0, start = 0; i <= symbol.size(); ++i) {
        if (i < symbol.size() && symbol[i] != ':') continue;
        const std::string part = symbol.substr(start, i - start);
        bool ident = !part.empty() && !std::isdigit(static_cast<unsigned char>(part[0]));
        for (char ch : part) ident = ident && (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_');
        if (!ident || (i < symbol.size() && (i + 1 >= symbol.size() || symbol[i + 1] != ':')))
            return Usage(("'" + symbol + "' is not a C++ name such as zel::kShippedImage").c_str());
        if (i < symbol.size()) ++i;
        start = i + 1;
    }

    zel::CompiledImage img;
    std::vector<zel::Diagnostic> diags;
    zel::LoadDescriptionFile(file, &img, &diags);
    const std::string shown = zel::FormatDiagnostics(diags);
    std::fwrite(shown.data(), 1, shown.size(), stderr);
    if (const int status = zel::DiagnosticsExitStatus(diags, werror)) return status;
    const zel::DataBaseImage image = img.Image();

    std::string text;
    if (cmd == "compile") {
        if (out.empty()) return 0;
        text = zel::EmitCpp(image, symbol);
    } else if (cmd == "check") {
        /* compiling already checked the image; say so like a good tool: quietly */
        return 0;
    } else if (cmd == "decompile") {
        text = zel::DecompileImage(image);
    } else if (cmd == "emit") {
        text = zel::EmitCpp(image, symbol);
    } else {
        text = zel::FormatStats(zel::ComputeStats(image));
    }
    return WriteOut(out, text) ? 0 : 1;
}
