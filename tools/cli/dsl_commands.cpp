/*
** dsl_commands.cpp - the description compiler's functions in the tool:
** the subcommands check, compile, decompile and stats.  A description that
** cannot be read is a usage error (2); one that does not compile, or has
** warnings under -Werror, is 1.
**
** Output files are written beside their target and renamed into place, so
** a failed run never leaves half a file.
*/
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "tools/cli/commands.h"
#include "tools/dsl/dsl.h"

namespace zeldb_cli {

using namespace zel;

// Checks the loaded database's image, or, when a file is given, the image just compiled from that
// description. A compile failure returns EXIT_RESULT before any check runs. Each problem goes to
// stderr on its own line, followed by a count, and the result is EXIT_RESULT. With no problems it
// prints the key and node counts and returns EXIT_ANSWER.
int RunCheck(const Database& db, const std::string& file, bool werror) {
    const DataBaseImage* img = db.img;
    std::string name = db.name;
    // compiled owns the CompiledImage through its shared pointer, and img points into
    // compiled.view, so img is only valid while this local lives.
    Database compiled;
    if (!file.empty()) {
        compiled.compiled = std::make_shared<CompiledImage>();
        if (!CompileFile(file, compiled.compiled.get(), werror)) {
            std::fprintf(stderr, "zeldb: %s: the description does not compile\n", file.c_str());
            return EXIT_RESULT;
        }
        compiled.view = compiled.compiled->Image();
        img = &compiled.view;
        // A file of "-" is read from standard input, so messages name it "<stdin>".
        name = file == "-" ? "<stdin>" : file;
    }
    const std::vector<std::string> problems = CheckImage(*img);
    for (const std::string& p : problems) std::fprintf(stderr, "%s: %s\n", name.c_str(), p.c_str());
    if (!problems.empty()) {
        // The plural follows the count: 1 gives "1 problem", 3 gives "3 problems".
        std::fprintf(stderr, "zeldb: %s: %zu problem%s\n", name.c_str(), problems.size(),
                     problems.size() == 1 ? "" : "s");
        return EXIT_RESULT;
    }
    std::printf("%s: ok, %u keys, %u nodes\n", name.c_str(), img->directoryCount, img->nodeCount);
    return EXIT_ANSWER;
}

// An empty path or "-" goes to stdout. Any other path is written in full to path + ".tmp" and then
// renamed over path, so a reader of path sees either the old file or the whole new one. On either
// failure the temporary file is removed and a ToolError is thrown.
static void WriteOutput(const std::string& path, const std::string& text) {
    if (path.empty() || path == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    const std::string tmp = path + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing before the state test lets an error from the final flush show in f as well.
        f.close();
        if (!f) {
            std::remove(tmp.c_str());
            throw ToolError(path + ": cannot write the file");
        }
    }
    // The rename runs after the block has closed the stream, so the temporary file is complete
    // when it is renamed.
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        throw ToolError(path + ": cannot write the file");
    }
}

int RunCompile(const std::string& file, const std::string& output, const std::string& symbol,
               bool werror) {
    CompiledImage img;
    if (!CompileFile(file, &img, werror)) {
        std::fprintf(stderr, "zeldb: %s: the description does not compile\n", file.c_str());
        return EXIT_RESULT;
    }
    // A ToolError from WriteOutput is not caught here and passes to the caller.
    WriteOutput(output, EmitCpp(img.Image(), symbol));
    return EXIT_ANSWER;
}

int RunDecompile(const Database& db) {
    const std::string text = DecompileImage(*db.img);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return EXIT_ANSWER;
}

int RunStats(const Database& db, bool json) {
    const ImageStats st = ComputeStats(*db.img);
    if (json) {
        nlohmann::ordered_json j;
        for (const TableCount& c : TableCounts(st)) {
            // *c.jsonGroup tests only the first character, so an empty group name puts the count
            // at the top level and any other puts it under j[group][key].
            if (*c.jsonGroup) j[c.jsonGroup][c.jsonKey] = c.value;
            else j[c.jsonKey] = c.value;
        }
        j["distinctRoots"] = st.distinctRoots;
        j["topLevelRoots"] = st.topLevelRoots;
        j["maxDepth"] = st.maxDepth;
        nlohmann::ordered_json kinds;
        for (const auto& [kind, count] : st.nodesByKind) kinds[NodeKindName(kind)] = count;
        j["nodesByKind"] = kinds;
        nlohmann::ordered_json families;
        // Family keys are rendered with Hex(family, 1), so each family gets one string key in the
        // object.
        for (const auto& [family, count] : st.keysByFamily) families[Hex(family, 1)] = count;
        j["keysByFamily"] = families;
        std::printf("%s\n", j.dump(2).c_str());
        return EXIT_ANSWER;
    }
    const std::string text = FormatStats(st);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return EXIT_ANSWER;
}

} // namespace zeldb_cli
