/*
** dsl_commands.cpp - the description compiler's functions in the tool:
** compiling a description into a Database (--image, diff), and the
** subcommands check, compile, decompile and stats.
**
** Output files are written beside their target and renamed into place, so
** a failed run never leaves half a file.
*/
#include <cstdio>
#include <fstream>

#include "tools/cli/commands.h"
#include "tools/dsl/dsl.h"

namespace zeldb_cli {

using namespace zel;

/* Throws unless the file can be opened for reading. */
static void RequireReadable(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) throw ToolError(path + ": cannot read the file");
}

/* Compiles a description; every diagnostic goes to stderr, one line each. */
static bool Compile(const std::string& path, CompiledImage* out) {
    RequireReadable(path);
    std::vector<Diagnostic> diags;
    const bool ok = LoadDescriptionFile(path, out, &diags);
    for (const Diagnostic& d : diags) std::fprintf(stderr, "%s\n", FormatDiagnostic(d).c_str());
    return ok;
}

Database CompileDatabase(const std::string& path) {
    Database db;
    db.compiled = std::make_shared<CompiledImage>();
    if (!Compile(path, db.compiled.get()))
        throw ToolError(path + ": the description does not compile");
    db.view = db.compiled->Image();
    db.img = &db.view;
    db.shipped = false;
    db.name = path;
    return db;
}

int RunCheck(const Database& db, const std::string& file) {
    const DataBaseImage* img = db.img;
    std::string name = db.name;
    Database compiled;
    if (!file.empty()) {
        compiled.compiled = std::make_shared<CompiledImage>();
        if (!Compile(file, compiled.compiled.get())) {
            std::fprintf(stderr, "zeldb: %s: the description does not compile\n", file.c_str());
            return EXIT_RESULT;
        }
        compiled.view = compiled.compiled->Image();
        img = &compiled.view;
        name = file;
    }
    const std::vector<std::string> problems = CheckImage(*img);
    for (const std::string& p : problems) std::fprintf(stderr, "%s: %s\n", name.c_str(), p.c_str());
    if (!problems.empty()) {
        std::fprintf(stderr, "zeldb: %s: %zu problem%s\n", name.c_str(), problems.size(),
                     problems.size() == 1 ? "" : "s");
        return EXIT_RESULT;
    }
    std::printf("%s: ok, %u keys, %u nodes\n", name.c_str(), img->directoryCount, img->nodeCount);
    return EXIT_ANSWER;
}

static void WriteOutput(const std::string& path, const std::string& text) {
    if (path.empty() || path == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
        f.close();
        if (!f) {
            std::remove(tmp.c_str());
            throw ToolError(path + ": cannot write the file");
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        throw ToolError(path + ": cannot write the file");
    }
}

int RunCompile(const std::string& file, const std::string& output, const std::string& symbol) {
    CompiledImage img;
    if (!Compile(file, &img)) {
        std::fprintf(stderr, "zeldb: %s: the description does not compile\n", file.c_str());
        return EXIT_RESULT;
    }
    WriteOutput(output, EmitCpp(img.Image(), symbol));
    return EXIT_ANSWER;
}

int RunDecompile(const Database& db) {
    const std::string text = DecompileImage(*db.img);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return EXIT_ANSWER;
}

int RunStats(const Database& db) {
    const std::string text = FormatStats(ComputeStats(*db.img));
    std::fwrite(text.data(), 1, text.size(), stdout);
    return EXIT_ANSWER;
}

} // namespace zeldb_cli
