// The author's names in a compiled description: where each node came from,
// and the symbolic names of keys and parameters.
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tools/dsl/dsl.h"

namespace zel {
namespace {

std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool CompileQuiet(const std::string& text, CompiledImage* out, std::vector<Diagnostic>* diags) {
    return CompileDescription(text, "n.zdl", out, diags);
}

// Every node has an origin: node 0 is the compiler's own, the others point at
// the text that made them (a case at its value, a copy at its '@name').
TEST(DslOrigins, EveryNodePointsAtTheTextThatMadeIt) {
    CompiledImage img;
    std::vector<Diagnostic> diags;
    const std::string good =
        "root sel for 0x1001 = switch i4 {\n"
        "    case 1, 2: a = 0x1001: 5\n"
        "    default: { @a }\n"
        "}\n"
        "root for 0x2012 = switch s2 { case \"x\": 0x2012: 1 }\n";
    ASSERT_TRUE(CompileQuiet(good, &img, &diags));
    const DataBaseImage im = img.Image();
    ASSERT_EQ(im.nodeCount, img.origins.size());
    EXPECT_EQ(0, img.origins[0].line); // node 0
    EXPECT_EQ("", img.origins[0].file);
    for (uint32_t n = 1; n < im.nodeCount; ++n) {
        EXPECT_EQ("n.zdl", img.origins[n].file) << n;
        EXPECT_GT(img.origins[n].line, 0) << n;
    }
    // root 1 is the named switch, at its name
    EXPECT_EQ("sel", img.origins[1].name);
    EXPECT_EQ(1, img.origins[1].line);
    // its cases, in order: 1 and 2 (line 2, columns 10 and 13), the default (line 3)
    const uint32_t first = NodeIndex(im.nodes[1]);
    EXPECT_EQ(2, img.origins[first].line);
    EXPECT_EQ(10, img.origins[first].column);
    EXPECT_EQ(13, img.origins[first + 1].column);
    EXPECT_EQ(3, img.origins[first + 2].line);
    // the named target and the copy of it inside the default's block
    const uint32_t a = img.names.at("a");
    EXPECT_EQ("a", img.origins[a].name);
    EXPECT_EQ(2, img.origins[a].line);
    EXPECT_EQ(16, img.origins[a].column);
    const uint32_t block = NodeIndex(im.nodes[first + 2]);
    const uint32_t copy = NodeIndex(im.nodes[block]);
    EXPECT_EQ("a", img.origins[copy].name);
    EXPECT_EQ(3, img.origins[copy].line);
    EXPECT_EQ(16, img.origins[copy].column);
    // the label node of the string case sits at the label
    const uint32_t scase = NodeIndex(im.nodes[2]);
    const uint32_t label = im.nodes[scase].info;
    EXPECT_EQ(5, img.origins[label].line);
    EXPECT_EQ(36, img.origins[label].column);
}

// The shipped paper table is named where the description names it.
TEST(DslOrigins, ShippedPaperTableCarriesItsName) {
    CompiledImage img;
    std::vector<Diagnostic> diags;
    const std::string path = std::string(ZELDB_SOURCE_DIR) + "/content/shipped.zdl";
    ASSERT_TRUE(LoadDescriptionFile(path, &img, &diags));
    ASSERT_GT(img.origins.size(), 9u);
    EXPECT_EQ("paper", img.origins[9].name);
    EXPECT_EQ(path, img.origins[9].file);
    const std::string text = ReadText(path);
    // the line of the origin is the line that declares "root paper"
    size_t at = 0;
    for (int line = 1; line < img.origins[9].line; ++line) at = text.find('\n', at) + 1;
    EXPECT_EQ(0u, text.compare(at, 10, "root paper"));
}

} // namespace
} // namespace zel
