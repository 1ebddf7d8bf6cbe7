// The keys header: the description's key and parameter names as C macros.
// The shipped one, include/zeldb/keys.h, is what the shipped description
// gives (when it is not, the test writes the new text beside itself and
// names the target that regenerates it).
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/read_file.h"
#include "tools/dsl/dsl.h"

namespace zel {
namespace {

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST(KeysHeader, TheShippedHeaderIsUpToDate) {
    CompiledImage img;
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(
        LoadDescriptionFile(std::string(ZELDB_SOURCE_DIR) + "/content/shipped.zdl", &img, &diags));
    const std::string header = EmitKeysHeader(img, "content/shipped.zdl");
    EXPECT_EQ(img.keySymbols.size(), Count(header, "#define ZELDB_KEY_"));
    EXPECT_EQ(img.paramSymbols.size(),
              Count(header, "#define ZELDB_PARAM_") + Count(header, "#define ZELDB_STRING_PARAM_"));
    EXPECT_NE(std::string::npos,
              header.find("#define ZELDB_KEY_PAPER_SIZE 0x1003                 "
                          "/* Drv: width and height of a paper size (1/100 mm) */\n"));
    EXPECT_NE(std::string::npos, header.find("#define ZELDB_PARAM_PAPER_CODE 28 "));
    EXPECT_NE(std::string::npos, header.find("#define ZELDB_STRING_PARAM_CARTRIDGE_CODE 1 "));
    EXPECT_NE(std::string::npos, header.find("#define ZELDB_KEY_PAPER_STRING_ID 0x500E "
                                             "           /* internal: "));
    const std::string shipped = ReadFile(std::string(ZELDB_SOURCE_DIR) + "/include/zeldb/keys.h");
    if (header != shipped) {
        std::ofstream("keys.h.new") << header;
        ADD_FAILURE() << "include/zeldb/keys.h is out of date with content/shipped.zdl: "
                         "regenerate it with `cmake --build --preset debug --target "
                         "regenerate-keys-header` (the new text is in keys.h.new beside "
                         "the test program)";
    }
}

// Every form: a key with description and unit, one with neither, integer
// and string parameters, and a description that would close the comment.
TEST(KeysHeader, NamesEveryKeyAndParameterInTheirOrder) {
    CompiledImage img;
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(
        CompileDescription("keyname width = 0x1020 \"a width */ or not\" unit \"1/100 mm\"\n"
                           "keyname flag = 0x2001\n"
                           "param mode = i4 \"print mode\"\n"
                           "param code = s1\n"
                           "param z = i30 \"last\"\n"
                           "const width 5\n"
                           "const flag 1\n",
                           "k.zdl", &img, &diags));
    const std::string h = EmitKeysHeader(img, "k.zdl");
    const std::string head =
        "/*\n"
        "** zeldb/keys.h - the names of the keys and parameters of the database,\n"
        "** generated from k.zdl by the description compiler: do not edit.\n";
    EXPECT_EQ(head, h.substr(0, head.size()));
    const std::string body = h.substr(h.find("#define ZELDB_KEYS_H\n"));
    EXPECT_EQ("#define ZELDB_KEYS_H\n"
              "\n/* Keys: family, what the key holds, its unit. */\n"
              "#define ZELDB_KEY_WIDTH 0x1020                      "
              "/* Drv: a width * / or not (1/100 mm) */\n"
              "#define ZELDB_KEY_FLAG 0x2001                       /* LM: flag */\n"
              "\n/* Integer parameters: indexes into pIntParams. */\n"
              "#define ZELDB_PARAM_MODE 4                          /* print mode */\n"
              "#define ZELDB_PARAM_Z 30                            /* last */\n"
              "\n/* String parameters: indexes into ppStringParams. */\n"
              "#define ZELDB_STRING_PARAM_CODE 1                   /* code */\n"
              "\n#endif /* ZELDB_KEYS_H */\n",
              body);
}

} // namespace
} // namespace zel
