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

// Regenerated text that differs from the shipped file is written beside
// the test program, and the failure names the target that regenerates it.
void ExpectUpToDate(const std::string& text, const std::string& shippedPath,
                    const std::string& newName) {
    const std::string shipped = ReadFile(std::string(ZELDB_SOURCE_DIR) + "/" + shippedPath);
    if (text == shipped) return;
    std::ofstream(newName) << text;
    ADD_FAILURE() << shippedPath << " is out of date with content/shipped.zdl: regenerate it "
                  << "with `cmake --build --preset debug --target regenerate-keys-header` (the "
                  << "new text is in " << newName << " beside the test program)";
}

TEST(KeysHeader, TheShippedFilesAreUpToDate) {
    CompiledImage img;
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(
        LoadDescriptionFile(std::string(ZELDB_SOURCE_DIR) + "/content/shipped.zdl", &img, &diags));
    const std::string header = EmitKeysHeader(img, "content/shipped.zdl");
    EXPECT_EQ(img.keySymbols.size(), Count(header, "#define ZELDB_KEY_"));
    EXPECT_EQ(img.paramSymbols.size(),
              Count(header, "#define ZELDB_PARAM_") + Count(header, "#define ZELDB_STRING_PARAM_"));
    EXPECT_NE(std::string::npos,
              header.find("/* Drv 0x1003: width and height of a paper size (1/100 mm).  Answers "
                          "int16\n** or uint16, 8 bytes; reads i28 (cIntParams 29 or more). */\n"
                          "#define ZELDB_KEY_PAPER_SIZE 0x1003\n"));
    EXPECT_NE(std::string::npos, header.find("#define ZELDB_PARAM_PAPER_CODE 28 "));
    EXPECT_NE(std::string::npos, header.find("#define ZELDB_STRING_PARAM_CARTRIDGE_CODE 1 "));
    EXPECT_NE(std::string::npos, header.find("#define ZELDB_LARGEST_ANSWER 516 "));
    ExpectUpToDate(header, "include/zeldb/keys.h", "keys.h.new");
    const std::string reference = EmitKeysReference(img, "content/shipped.zdl");
    EXPECT_NE(std::string::npos,
              reference.find("| 0x101E | - | parameter-set record | 192 bytes | i4, i5, i6, i8, "
                             "i9 | 10 | 0 |"));
    ExpectUpToDate(reference, "docs/keys.md", "keys.md.new");
}

// Every form: a key with description and unit, one with neither, integer
// and string parameters, and a description that would close the comment.
TEST(KeysHeader, NamesEveryKeyAndParameterInTheirOrder) {
    CompiledImage img;
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(CompileDescription(
        "keyname width = 0x1020 \"a width */ or not\" unit \"1/100 mm\"\n"
        "keyname flag = 0x2001\n"
        "param mode = i4 \"print mode\"\n"
        "param code = s1\n"
        "param z = i30 \"last\"\n"
        "root for width = switch mode { case 1: width: 5 default: width: 6, 7 }\n"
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
              "\n/* The largest answer of any key a function answers, in bytes: a buffer\n"
              "** this large is never too small. */\n"
              "#define ZELDB_LARGEST_ANSWER 8                      /* bytes */\n"
              "/* Parameters enough for every key: with cIntParams and cStringParams\n"
              "** this large no key answers DBR_NO_PARAM or DBR_NO_STRING_PARAM. */\n"
              "#define ZELDB_INT_PARAMS_NEEDED 5                   /* cIntParams */\n"
              "#define ZELDB_STRING_PARAMS_NEEDED 0                /* cStringParams */\n"
              "/* Keys that read the printer's data, and so answer DBR_NO_PRINTER without\n"
              "** a printer: none.  Keys that read the user's locale: none. */\n"
              "\n/* Keys: family and number, what the key holds (its unit), what it answers\n"
              "** and what it reads. */\n"
              "/* Drv 0x1020: a width * / or not (1/100 mm).  Answers int8, 4 to 8 bytes;\n"
              "** reads i4 (cIntParams 5 or more). */\n"
              "#define ZELDB_KEY_WIDTH 0x1020\n"
              "/* LM 0x2001: flag.  Answers int8, 4 bytes; reads no parameter. */\n"
              "#define ZELDB_KEY_FLAG 0x2001\n"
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
