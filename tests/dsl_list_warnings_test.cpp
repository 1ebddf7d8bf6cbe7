// The option-list warnings against the library's own answer: in each
// fixture the list fails in the library as its warning says, and the same
// text mended answers DBR_OK without the warning.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "drv/drv.h"
#include "tests/support/drv_support.h"
#include "tests/support/read_file.h"
#include "tools/dsl/dsl.h"

namespace zel {
namespace {

// Result of compiling one text and asking the library for one key's option list: whether the
// chosen warning appeared, and the list's return code, which stays DBR_FAILED until
// BuildOptionList answers.
struct Answer {
    bool warned = false;
    int32_t rc = DBR_FAILED;
};

// Compiles the text and notes whether any diagnostic has the given kind, then builds the key's
// option list from the compiled image. A failed compile is reported by EXPECT_TRUE, but the list
// is still asked for.
Answer CompileAndAsk(const std::string& text, uint16_t key, WarningKind kind) {
    CompiledImage ci;
    std::vector<Diagnostic> diags;
    Answer a;
    EXPECT_TRUE(CompileDescription(text, "list.zdl", &ci, &diags)) << text;
    // Any matching diagnostic sets warned; other kinds and repeats leave it unchanged.
    for (const Diagnostic& d : diags) a.warned = a.warned || d.kind == kind;
    const DataBaseImage img = ci.Image();
    Query q(64);
    Buffer buf(4096);
    DWORD needed = 0;
    a.rc = BuildOptionList(&img, key, &q.q, buf.size(), buf.data(), &needed);
    return a;
}

TEST(DslListWarnings, EachWarningIsTheLibrarysAnswer) {
    struct Case {
        const char* fixture;
        uint16_t key;
        int32_t rc;
        WarningKind kind;
        // Only the first occurrence of from in the fixture is replaced by to; for example, the
        // default mend adds a const for 0x5004 after the 0x100E list.
        const char *from, *to; /* the mend */
    } cases[] = {
        {"list_without_default.zdl", 0x100E, DBR_NO_KEY, WARN_LIST_WITHOUT_DEFAULT,
         "const 0x100E 1, 2", "const 0x100E 1, 2\nconst 0x5004 2, 1"},
        {"item_not_in_category.zdl", 0x1010, DBR_FAILED, WARN_ITEM_NOT_IN_CATEGORY,
         "{ 11: 1, 9: 2 }", "{ 11: 1, 9: 2, 8: 3 }"},
        {"item_key_missing.zdl", 0x1010, DBR_NOT_FOUND, WARN_ITEM_KEY_MISSING,
         "guard 9 { 0x500E: 2 }", "guard 9 { 0x500E: 2 }  guard 8 { 0x500E: 3 }"},
        {"list_ends_apart.zdl", 0x1011, DBR_FAILED, WARN_LIST_ENDS_APART, "const 0x1011 11, 9, 8",
         "const 0x1011 11, 8, 9"},
    };
    for (const Case& c : cases) {
        const std::string text = ReadFile(std::string(ZELDB_SOURCE_DIR) +
                                          "/tests/fixtures/dsl/diagnostics/" + c.fixture);
        // The fixture as written must both warn and fail with exactly the case's code.
        const Answer broken = CompileAndAsk(text, c.key, c.kind);
        EXPECT_TRUE(broken.warned) << c.fixture;
        EXPECT_EQ(c.rc, broken.rc) << c.fixture;
        std::string mended = text;
        const size_t at = mended.find(c.from);
        // The test stops here if the fixture lacks the mend's text, because replacing at npos
        // would throw.
        ASSERT_NE(std::string::npos, at) << c.fixture;
        mended.replace(at, std::string(c.from).size(), c.to);
        // The mended text is checked with the same key and warning kind, so the warning must be
        // gone and the list must answer DBR_OK.
        const Answer good = CompileAndAsk(mended, c.key, c.kind);
        EXPECT_FALSE(good.warned) << c.fixture;
        EXPECT_EQ(DBR_OK, good.rc) << c.fixture;
    }
}

} // namespace
} // namespace zel
