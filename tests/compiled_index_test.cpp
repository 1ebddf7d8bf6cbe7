// An image compiled in memory carries the search indexes that the emitted
// tables carry, so that the tools walk it as the library walks its own, and
// the checker (which verifies every index an image holds) accepts them.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "content/content.h"
#include "tests/support/read_file.h"
#include "tools/dsl/dsl.h"

namespace {

using namespace zel;

// Index by index, the shipped description compiled in memory against the
// checked-in tables that the emitter wrote from it.
TEST(CompiledIndexes, AreTheEmittedTablesIndexes) {
    CompiledImage c;
    std::vector<Diagnostic> diags;
    ASSERT_TRUE(CompileDescription(ReadFile(ZELDB_SOURCE_DIR "/content/shipped.zdl"), "shipped.zdl",
                                   &c, &diags));
    const DataBaseImage in = c.Image();
    const DataBaseImage& out = kShippedImage;
    int indexes = 0;
#define IMAGE_INDEX(field, type, count, role, perLine)                                      \
    ASSERT_EQ(out.count, in.count) << #field;                                               \
    ASSERT_EQ(out.field == nullptr, in.field == nullptr) << #field;                         \
    if (out.field != nullptr) {                                                             \
        EXPECT_EQ(0, std::memcmp(out.field, in.field, sizeof(type) * out.count)) << #field; \
        indexes++;                                                                          \
    }
#include "engine/image_tables.def"
    EXPECT_GE(indexes, 5) << "the shipped image has its directory, selector and list indexes";
    EXPECT_TRUE(CheckImage(in).empty());
}

} // namespace
