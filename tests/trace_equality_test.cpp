// The tools watch the library's own run: over the answer sweep of the
// shipped database and of the fixtures, every key of every family under
// every variant, asked without a buffer, with one a byte short and with a
// large one, the tracing instance of the steps (AccessTraced, the tools'
// StepTracer) answers as the library's instance (AccessDataBase) does, in
// result, size word and every byte of the buffer.  Its trace names the
// shortcuts the library took: counted through the recording base and
// through a tracer of the library's kind (hooks resolved at compile time),
// the two counts agree, and the sweep takes every kind of shortcut.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/access_walk.h"
#include "bench/sweep_variants.h"
#include "content/content.h"
#include "tests/support/platform_double.h"
#include "tools/dsl/dsl.h"

namespace zel {
namespace {

enum Shortcut {
    GUARD_SEARCH,
    CASE_SEARCH,
    ITEM_AT_POSITION,
    CATEGORY_SEARCH,
    ITEM_NUMBER,
    ROW_SEARCH,
    SHORTCUTS
};
const char* const kShortcutNames[SHORTCUTS] = {"GuardSearch",    "CaseSearch", "ItemAtPosition",
                                               "CategorySearch", "ItemNumber", "RowSearch"};
using Counts = std::array<uint64_t, SHORTCUTS>;

// The recording base, as the tools use it.
class CountingRecorder : public StepTracer {
public:
    Counts counts{};
    void GuardSearch(uint32_t, uint32_t, int32_t) override { counts[GUARD_SEARCH]++; }
    void CaseSearch(uint32_t, uint32_t, uint32_t) override { counts[CASE_SEARCH]++; }
    void ItemAtPosition(uint32_t, uint32_t) override { counts[ITEM_AT_POSITION]++; }
    void CategorySearch(uint32_t, uint32_t) override { counts[CATEGORY_SEARCH]++; }
    void ItemNumber(uint32_t) override { counts[ITEM_NUMBER]++; }
    void RowSearch(uint32_t) override { counts[ROW_SEARCH]++; }
};

// A tracer of the library's kind: NoTrace with the same six hooks hidden.
struct CountingNoTrace : NoTrace {
    Counts counts{};
    void GuardSearch(uint32_t, uint32_t, int32_t) { counts[GUARD_SEARCH]++; }
    void CaseSearch(uint32_t, uint32_t, uint32_t) { counts[CASE_SEARCH]++; }
    void ItemAtPosition(uint32_t, uint32_t) { counts[ITEM_AT_POSITION]++; }
    void CategorySearch(uint32_t, uint32_t) { counts[CATEGORY_SEARCH]++; }
    void ItemNumber(uint32_t) { counts[ITEM_NUMBER]++; }
    void RowSearch(uint32_t) { counts[ROW_SEARCH]++; }
};

struct Reply {
    int32_t rc;
    DWORD need;
    std::vector<uint8_t> buf;
    bool operator==(const Reply& o) const { return rc == o.rc && need == o.need && buf == o.buf; }
};

// One call with a buffer of cbBuf bytes (none for 0), the buffer filled with
// a pattern first so that bytes a call leaves alone compare too.
template <class Ask>
Reply Call(const Ask& ask, DWORD cbBuf) {
    Reply r{0, 0xDEADBEEF, std::vector<uint8_t>(cbBuf + 8, 0xA5)};
    r.rc = ask(cbBuf, cbBuf ? r.buf.data() : nullptr, &r.need);
    return r;
}

struct Sweep {
    uint64_t calls = 0;
    Counts traced{}, library{};
};

// Every key of every family under every variant, as the answer sweep asks.
void SweepImage(const DataBaseImage& img, const std::string& what, Sweep* s) {
    const std::vector<SweepVariant> variants = SweepVariants();
    for (uint32_t f = FAMILY_ROOT; f <= FAMILY_SM; f++) {
        const Family family = static_cast<Family>(f);
        for (DWORD key = kFamilyRanges[f].first; key <= kFamilyRanges[f].last; key++) {
            for (size_t vi = 0; vi < variants.size(); vi++) {
                const DataBaseQuery q = variants[vi].Record();
                CountingRecorder recorder;
                CountingNoTrace counter;
                auto lib = [&](DWORD cb, void* p, DWORD* n) {
                    return AccessDataBase(&img, family, key, &q, cb, p, n);
                };
                auto traced = [&](DWORD cb, void* p, DWORD* n) {
                    return AccessTraced(&img, static_cast<int>(f), key, &q, cb, p, n, recorder);
                };
                auto counted = [&](DWORD cb, void* p, DWORD* n) {
                    return AccessDataBase(&img, family, key, &q, cb, p, n, counter);
                };
                const Reply size = Call(lib, 0);
                if (size.rc == DBR_NO_KEY && vi > 0) continue;
                std::vector<DWORD> rooms = {0, 4096};
                if (size.rc == DBR_MORE_DATA && size.need > 0 && size.need < 4096)
                    rooms.push_back(size.need - 1);
                for (DWORD room : rooms) {
                    const Reply a = Call(lib, room), b = Call(traced, room);
                    Call(counted, room);
                    ASSERT_TRUE(a == b) << what << " family " << f << " key 0x" << std::hex << key
                                        << std::dec << " variant " << vi << " room " << room
                                        << ": rc " << a.rc << " / " << b.rc;
                    s->calls++;
                }
                if (size.rc == DBR_NO_KEY) break;
                for (int k = 0; k < SHORTCUTS; k++) {
                    ASSERT_EQ(counter.counts[k], recorder.counts[k])
                        << what << " key 0x" << std::hex << key << " " << kShortcutNames[k];
                    s->traced[k] += recorder.counts[k];
                    s->library[k] += counter.counts[k];
                }
            }
        }
    }
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

using TraceEquality = DoubleCase;

TEST_F(TraceEquality, TheTracingStepsAnswerAsTheLibraryAndTakeItsShortcuts) {
    Sweep s;
    SweepImage(kShippedImage, "shipped", &s);
    const std::string dir = std::string(ZELDB_SOURCE_DIR) + "/tests/fixtures/";
    for (const char* name : {"cli/shapes.zdl", "cli/keys.zdl", "cli/table.zdl", "cli/diff_a.zdl",
                             "cli/printer.zdl", "dsl/sample.zdl"}) {
        CompiledImage image;
        std::vector<Diagnostic> diags;
        ASSERT_TRUE(CompileDescription(ReadText(dir + name), name, &image, &diags)) << name;
        SweepImage(image.Image(), name, &s);
    }
    EXPECT_GT(s.calls, 100000u);
    for (int k = 0; k < SHORTCUTS; k++) {
        EXPECT_EQ(s.library[k], s.traced[k]) << kShortcutNames[k];
        EXPECT_GT(s.traced[k], 0u) << kShortcutNames[k] << " is never taken by the sweep";
    }
    std::printf("[ sweep    ] %llu calls; shortcuts taken:",
                static_cast<unsigned long long>(s.calls));
    for (int k = 0; k < SHORTCUTS; k++)
        std::printf(" %s %llu", kShortcutNames[k], static_cast<unsigned long long>(s.traced[k]));
    std::printf("\n");
}

} // namespace
} // namespace zel
