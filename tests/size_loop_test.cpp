// The tools' size-then-value loop (tools/common/size_loop.h) over scripted
// library answers: it takes a value that grows between calls, and it ends,
// without allocating a size it cannot use, when the answer never settles.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tools/common/size_loop.h"

namespace zel {
namespace {

// One scripted answer: the result, and the size word it writes (UNWRITTEN:
// none).  On DBR_OK the value is `size` bytes of 0x5A, when it fits.
struct Reply {
    int32_t rc;
    DWORD size;
};

struct LoopCase {
    const char* what;
    int64_t buffer;
    std::vector<Reply> replies; // the last one repeats
    int32_t rc;
    size_t bytes;
    uint32_t calls;
};

TEST(SizeLoop, AsksAgainWhileTheValueGrowsAndStopsWhenItNeverSettles) {
    const DWORD kNone = SIZE_LOOP_UNWRITTEN;
    const LoopCase cases[] = {
        {"size then value", -1, {{DBR_MORE_DATA, 8}, {DBR_OK, 8}}, DBR_OK, 8, 2},
        {"grew once", -1, {{DBR_MORE_DATA, 4}, {DBR_MORE_DATA, 6}, {DBR_OK, 6}}, DBR_OK, 6, 3},
        {"never settles", -1, {{DBR_MORE_DATA, 4}}, DBR_MORE_DATA, 0, SIZE_LOOP_MAX_CALLS},
        {"a size too large to ask for", -1, {{DBR_MORE_DATA, 0xFFFFFFF0u}}, DBR_MORE_DATA, 0, 1},
        {"no size written", -1, {{DBR_MORE_DATA, kNone}}, DBR_MORE_DATA, 0, 1},
        {"an option list keeps the word",
         -1,
         {{DBR_MORE_DATA, 20}, {DBR_OK, kNone}},
         DBR_OK,
         20,
         2},
        {"a failure at once", -1, {{DBR_NO_PARAM, kNone}}, DBR_NO_PARAM, 0, 1},
        {"one buffer, as given", 3, {{DBR_MORE_DATA, 8}}, DBR_MORE_DATA, 0, 1},
        {"one buffer, filled", 16, {{DBR_OK, 10}}, DBR_OK, 10, 1},
    };
    for (const LoopCase& c : cases) {
        size_t next = 0;
        auto call = [&](DWORD cbBuf, void* pBuf, DWORD* pcbNeeded) {
            Reply r = c.replies[std::min(next, c.replies.size() - 1)];
            next++;
            // The last answer, repeated, asks for 4 bytes more each time.
            if (next > c.replies.size() && r.size != kNone)
                r.size += static_cast<DWORD>(4 * (next - c.replies.size()));
            if (r.rc == DBR_OK && pBuf != nullptr)
                std::fill_n(static_cast<uint8_t*>(pBuf),
                            r.size == kNone ? cbBuf : std::min(r.size, cbBuf), 0x5A);
            if (r.size != kNone) *pcbNeeded = r.size;
            return r.rc;
        };
        const SizedValue v = AskSized(call, c.buffer);
        EXPECT_EQ(c.rc, v.rc) << c.what;
        EXPECT_EQ(c.bytes, v.bytes.size()) << c.what;
        EXPECT_EQ(c.calls, v.calls) << c.what;
        for (uint8_t b : v.bytes) ASSERT_EQ(0x5A, b) << c.what;
    }
}

} // namespace
} // namespace zel
