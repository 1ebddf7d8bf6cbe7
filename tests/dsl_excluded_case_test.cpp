// The excluded-case warning against the library's own answer: over every
// value that the trees test and one they do not, the key never answers with
// the leaf behind a case the warning names; the same text with the enclosing
// case widened answers with that leaf, and the warning is gone.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image.h"
#include "tests/support/drv_support.h"
#include "tests/support/read_file.h"
#include "tools/dsl/dsl.h"

namespace zel {
namespace {

struct Answers {
    std::vector<std::string> warned; /* "line:column" of each excluded-case warning */
    std::set<uint32_t> values;       /* the first numbers the key answered with */
};

Answers CompileAndAsk(const std::string& text, uint16_t key, uint32_t param) {
    CompiledImage ci;
    std::vector<Diagnostic> diags;
    Answers a;
    EXPECT_TRUE(CompileDescription(text, "excluded.zdl", &ci, &diags)) << text;
    for (const Diagnostic& d : diags)
        if (d.kind == WARN_EXCLUDED_CASE)
            a.warned.push_back(std::to_string(d.line) + ":" + std::to_string(d.column));
    const DataBaseImage img = ci.Image();
    for (int32_t v = -1; v <= 12; ++v) {
        Query q(32, {{param, v}});
        Node leaf{};
        uint32_t value = 0;
        if (ResolveKey(&img, key, &q.q, &leaf) == DBR_OK && LeafNumber(&img, leaf, &value))
            a.values.insert(value);
    }
    return a;
}

TEST(DslExcludedCase, EachWarnedBranchIsOneTheLibraryNeverTakes) {
    const std::string text = ReadFile(std::string(ZELDB_SOURCE_DIR) +
                                      "/tests/fixtures/dsl/diagnostics/excluded_case.zdl");
    struct Case {
        uint16_t key;
        uint32_t param;
        const char* at;        /* the warning */
        uint32_t never;        /* the value of the leaf behind it */
        const char *from, *to; /* the mend: the enclosing case let the value through */
    } cases[] = {
        {0x1001, 5, "9:14", 12, "case 1: switch", "case 1, 2: switch"},
        {0x1001, 5, "13:14", 31, "case 3..9: switch", "case 1..9: switch"},
        {0x1001, 5, "15:9", 30, "case 3..9: switch", "case 3..10: switch"},
        {0x1001, 5, "21:10", 1, "case 1: switch", "case 0: switch"},
        {0x1002, 28, "26:52", 11, "guard 9 { switch", "guard 11 { switch"},
        {0x1003, 28, "29:28", 9, "case 11: guarded", "case 11, 9: guarded"},
    };
    for (const Case& c : cases) {
        const Answers broken = CompileAndAsk(text, c.key, c.param);
        EXPECT_NE(broken.warned.end(), std::find(broken.warned.begin(), broken.warned.end(), c.at))
            << c.at;
        EXPECT_EQ(0u, broken.values.count(c.never)) << c.at;
        std::string mended = text;
        const size_t at = mended.find(c.from);
        ASSERT_NE(std::string::npos, at) << c.at;
        mended.replace(at, std::string(c.from).size(), c.to);
        const Answers good = CompileAndAsk(mended, c.key, c.param);
        EXPECT_EQ(good.warned.end(), std::find(good.warned.begin(), good.warned.end(), c.at))
            << c.at;
        EXPECT_EQ(1u, good.values.count(c.never)) << c.at;
    }
}

} // namespace
} // namespace zel
