// The examples of docs/description-language.md compile as the page says:
// a `zdl` block without a `console` block after it compiles without any
// diagnostic; with one ("$ zeldbc check example.zdl"), it gives exactly the
// messages shown there.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tools/dsl/dsl.h"

namespace zel {
namespace {

struct Example {
    int line = 0;           // where the block starts in the page
    std::string text;       // the description
    bool hasOutput = false; // a console block follows
    std::string output;     // what zeldbc check prints for it
};

std::vector<Example> Examples(const std::string& page) {
    std::vector<Example> out;
    std::istringstream in(page);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "```zdl") continue;
        Example e;
        e.line = static_cast<int>(i + 1);
        size_t k = i + 1;
        for (; k < lines.size() && lines[k] != "```"; ++k) e.text += lines[k] + "\n";
        size_t c = k + 1;
        while (c < lines.size() && lines[c].empty()) ++c;
        if (c + 1 < lines.size() && lines[c] == "```console" &&
            lines[c + 1] == "$ zeldbc check example.zdl") {
            e.hasOutput = true;
            for (size_t o = c + 2; o < lines.size() && lines[o] != "```"; ++o)
                e.output += lines[o] + "\n";
        }
        out.push_back(e);
        i = k;
    }
    return out;
}

TEST(DslDocs, ExamplesCompileAsShown) {
    std::ifstream f(std::string(ZELDB_SOURCE_DIR) + "/docs/description-language.md");
    std::stringstream ss;
    ss << f.rdbuf();
    const std::vector<Example> examples = Examples(ss.str());
    ASSERT_GE(examples.size(), 4u);
    for (const Example& e : examples) {
        CompiledImage img;
        std::vector<Diagnostic> diags;
        CompileDescription(e.text, "example.zdl", &img, &diags);
        const std::string shown = FormatDiagnostics(diags);
        if (e.hasOutput) {
            EXPECT_FALSE(diags.empty()) << "example at line " << e.line;
            EXPECT_EQ(e.output, shown) << "example at line " << e.line;
        } else {
            EXPECT_EQ("", shown) << "example at line " << e.line;
        }
    }
}

} // namespace
} // namespace zel
