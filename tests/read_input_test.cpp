// The one way in for every file the tools read (tools/common/read_input.h):
// regular files only, never blocking, bounded per file and per description
// before a byte is read where the size tells, files known by identity.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tools/common/read_input.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zel {
namespace {

TEST(ReadInput, LimitsAreWrittenAndShownAsSizes) {
    struct Case {
        const char* text;
        bool ok;
        uint64_t bytes;
    } cases[] = {{"300", true, 300},       {"64M", true, 64ull << 20},
                 {"2g", true, 2ull << 30}, {"1K", true, 1024},
                 {"0", false, 0},          {"", false, 0},
                 {"12X", false, 0},        {"-1", false, 0},
                 {"1MB", false, 0},        {"99999999999999999999", false, 0}};
    for (const Case& c : cases) {
        uint64_t bytes = 0;
        EXPECT_EQ(c.ok, ParseLimit(c.text, &bytes)) << c.text;
        if (c.ok) {
            EXPECT_EQ(c.bytes, bytes) << c.text;
        }
    }
    EXPECT_EQ("64 MiB", LimitText(64ull << 20));
    EXPECT_EQ("1.5 GiB", LimitText(3ull << 29));
    EXPECT_EQ("300 bytes", LimitText(300));
}

#ifndef _WIN32

// A scratch folder, removed with what it holds.
struct Scratch {
    std::string dir;
    Scratch() {
        char tmp[] = "/tmp/zeldb_read_input_XXXXXX";
        dir = mkdtemp(tmp) ? tmp : "";
    }
    ~Scratch() { (void)std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
        return dir + "/" + name;
    }
};

// What is not a regular file, or is larger than the budget says, is refused
// at once, whatever it would give; nothing of it is kept.
TEST(ReadInput, RefusesWhatIsNoFileOrTooLargeAtOnce) {
    Scratch s;
    ASSERT_EQ(0, mkfifo((s.dir + "/pipe").c_str(), 0600));
    const std::string sparse = s.dir + "/sparse";
    ASSERT_EQ(0, truncate(s.Write("sparse", "").c_str(), 1ll << 30)); // 1 GiB, no blocks
    struct Case {
        std::string path, reason;
    } cases[] = {
        {s.dir, "Is a directory"},
        {s.dir + "/pipe", "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {s.dir + "/missing", "No such file or directory"},
        {sparse, "larger than the limit of 64 MiB for one file (--max-input raises it)"},
        {"/proc/self/pagemap", "the file gives more than the size it states"},
    };
    for (const Case& c : cases) {
        if (access(c.path.c_str(), F_OK) != 0 && c.reason.find("No such") == std::string::npos)
            continue; // a system without the pseudo-file
        InputBudget budget;
        std::string text = "left over", reason;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(ReadInput(c.path, &budget, &text, nullptr, &reason)) << c.path;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << c.path;
        EXPECT_EQ(0u, reason.find(c.reason)) << c.path << ": " << reason;
        EXPECT_EQ("", text) << c.path;
        EXPECT_EQ(0u, budget.used) << c.path;
    }
}

// One budget for the files of a description: each file within the limit,
// all of them together too; a file read again by another path (a link) is
// the same file, known by its identity, and paid for once.
TEST(ReadInput, OneBudgetForAllFilesEachPaidOnce) {
    Scratch s;
    const std::string a = s.Write("a", std::string(600, 'a'));
    const std::string b = s.Write("b", std::string(600, 'b'));
    ASSERT_EQ(0, symlink("a", (s.dir + "/link").c_str()));
    InputBudget budget(1000);
    std::string text, reason;
    FileIdentity first, again;
    ASSERT_TRUE(ReadInput(a, &budget, &text, &first, &reason)) << reason;
    EXPECT_EQ(600u, text.size());
    ASSERT_TRUE(ReadInput(s.dir + "/link", &budget, &text, &again, &reason)) << reason;
    EXPECT_TRUE(first.known);
    EXPECT_EQ(first.Text(), again.Text());
    EXPECT_EQ(600u, budget.used);
    EXPECT_FALSE(ReadInput(b, &budget, &text, nullptr, &reason));
    EXPECT_EQ("the files of this description together pass the limit of 1000 bytes "
              "(--max-input raises it)",
              reason);
    InputBudget small(599);
    EXPECT_FALSE(ReadInput(a, &small, &text, nullptr, &reason));
    EXPECT_EQ("larger than the limit of 599 bytes for one file (--max-input raises it)", reason);
}

#endif // _WIN32

} // namespace
} // namespace zel
