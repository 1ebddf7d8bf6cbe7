// User text shown in a message: control bytes and broken UTF-8 escaped,
// well-formed characters kept, long text cut with its length.
#include <gtest/gtest.h>

#include "tools/common/echo.h"

namespace zel {
namespace {

TEST(Echo, EscapesWhatATerminalWouldActOnAndKeepsCharacters) {
    struct Case {
        std::string in, out;
    } const cases[] = {
        {"paper", "paper"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x1B]0;title\x07", "\\x1B]0;title\\x07"},
        {"\x1B[31mred", "\\x1B[31mred"},
        {"tab\there\r\n", "tab\\x09here\\x0D\\x0A"},
        {"del\x7F", "del\\x7F"},
        {"\xE2\x80\x9C"
         "q"
         "\xE2\x80\x9D",
         "\xE2\x80\x9C"
         "q"
         "\xE2\x80\x9D"},                    // curly quotes kept
        {"\xE2\x80", "\\xE2\\x80"},          // cut sequence
        {"\xC0\xAF", "\\xC0\\xAF"},          // overlong '/'
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"}, // a surrogate
        {"\xFF", "\\xFF"},
        {"\xC2\x9B"
         "31mred",
         "\\xC2\\x9B31mred"},     // C1 CSI
        {"\xC2\xA0", "\xC2\xA0"}, // no-break space kept
    };
    for (const Case& c : cases) EXPECT_EQ(EchoText(c.in), c.out) << c.out;
}

TEST(Echo, CutsLongTextAfterMaxCharsAndSaysHowLongItWas) {
    EXPECT_EQ(EchoText(std::string(64, 'x')), std::string(64, 'x'));
    EXPECT_EQ(EchoText(std::string(65, 'x')), std::string(64, 'x') + "... (65 bytes)");
    EXPECT_EQ(EchoText(std::string(1 << 20, 'n'), 4), "nnnn... (1048576 bytes)");
    // Characters, not bytes: three two-byte characters fit a limit of three.
    EXPECT_EQ(EchoText("\xC3\xA9\xC3\xA9\xC3\xA9", 3), "\xC3\xA9\xC3\xA9\xC3\xA9");
    EXPECT_EQ(EchoText("abc", 0), "abc");
}

TEST(Echo, Utf8SequenceLengthGivesTheCodePoint) {
    uint32_t cp = 0;
    EXPECT_EQ(Utf8SequenceLength("\xE2\x80\x9C", 0, &cp), 3u);
    EXPECT_EQ(cp, 0x201Cu);
    EXPECT_EQ(Utf8SequenceLength("\xF0\x9F\x98\x80", 0, &cp), 4u);
    EXPECT_EQ(cp, 0x1F600u);
    EXPECT_EQ(Utf8SequenceLength("\xF4\x90\x80\x80", 0), 0u); // past U+10FFFF
    EXPECT_EQ(Utf8SequenceLength("\x80", 0), 0u);
}

} // namespace
} // namespace zel
