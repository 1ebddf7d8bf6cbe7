// The computed-params warning against the library's own answer: a query
// that the warning says may reach the leaf, carrying as many integer
// parameters as the warning says, gets DBR_NO_PARAM; with the parameters it
// reads declared, the warning is gone and a query carrying the declared
// ones gets the value.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/image.h"
#include "tests/support/drv_support.h"
#include "tests/support/read_file.h"
#include "tools/dsl/dsl.h"

namespace zel {
namespace {

struct Answer {
    bool warned = false;
    int32_t rc = DBR_FAILED;
};

Answer CompileAndAsk(const std::string& text, uint16_t key, const Query& query, int line) {
    CompiledImage ci;
    std::vector<Diagnostic> diags;
    Answer a;
    EXPECT_TRUE(CompileDescription(text, "computed.zdl", &ci, &diags)) << text;
    for (const Diagnostic& d : diags)
        a.warned = a.warned || (d.kind == WARN_COMPUTED_PARAMS && d.line == line);
    const DataBaseImage img = ci.Image();
    Node leaf{};
    a.rc = ResolveKey(&img, key, &query.q, &leaf);
    if (a.rc != DBR_OK) return a;
    Buffer buf(64);
    DWORD needed = 0;
    a.rc = ReadLeafValue(&img, &query.q, buf.size(), buf.data(), &needed, &leaf);
    return a;
}

TEST(DslComputedParams, EachWarnedLeafAnswersNoParamWhereTheWarningSays) {
    const std::string text = ReadFile(std::string(ZELDB_SOURCE_DIR) +
                                      "/tests/fixtures/dsl/diagnostics/computed_params.zdl");
    struct Case {
        uint16_t key;
        int line;         /* the warned leaf's */
        Query reaching;   /* the settings that reach it, as few parameters as they need */
        const char* mend; /* a declaration put first */
        Query declared;   /* the same settings with the declared parameters */
    } cases[] = {
        {0x1004, 7, Query(29, {{28, 256}}), "param custom_length = i30\n",
         Query(31, {{28, 256}, {29, 21000}, {30, 29700}})},
        {0x1032, 9, Query(0), "param area_length = i26\n",
         Query(27, {{5, 1}, {25, 21000}, {26, 29700}})},
    };
    for (const Case& c : cases) {
        const Answer broken = CompileAndAsk(text, c.key, c.reaching, c.line);
        EXPECT_TRUE(broken.warned) << c.line;
        EXPECT_EQ(DBR_NO_PARAM, broken.rc) << c.line;
        const Answer good = CompileAndAsk(c.mend + text, c.key, c.declared, c.line + 1);
        EXPECT_FALSE(good.warned) << c.line;
        EXPECT_EQ(DBR_OK, good.rc) << c.line;
    }
}

} // namespace
} // namespace zel
