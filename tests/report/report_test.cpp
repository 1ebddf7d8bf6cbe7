// The HTML pages of the zeldb tool, read as files: `zeldb report` and
// `zeldb diff --format html` on the fixtures before.zdl and after.zdl and on
// the shipped database.  (browser_test.py opens the same pages in a real
// browser.)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/run_tool.h"

namespace {

const std::string kFix = ZELDB_REPORT_FIXTURES;
const std::string kBefore = kFix + "/before.zdl";
const std::string kAfter = kFix + "/after.zdl";

using zel::Outcome;
using zel::ReadFile;

// Runs `zeldb ARGS` through the shell, with an optional environment in front.
Outcome Zeldb(const std::string& args, const std::string& env = "") {
    return zel::RunTool(ZELDB_EXE, args, env);
}

::testing::AssertionResult Contains(const std::string& text, const std::string& part) {
    if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "missing \"" << part << "\"";
}

// Every id once, and every link inside the page to an id it has.
void ExpectAnchorsHold(const std::string& page) {
    std::set<std::string> ids;
    const std::regex id(" id=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), id); it != std::sregex_iterator();
         ++it)
        EXPECT_TRUE(ids.insert((*it)[1]).second) << "id used twice: " << (*it)[1];
    const std::regex link(" href=\"#([^\"]*)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), link);
         it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(ids.count((*it)[1])) << "link to a missing anchor: #" << (*it)[1];
}

// Nothing to fetch, and no raw control byte.
void ExpectSelfContained(const std::string& page) {
    for (const char* fetch :
         {"http:", "https:", " src=", "url(", "@import", "<link rel=\"stylesheet"})
        EXPECT_FALSE(Contains(page, fetch)) << fetch;
    EXPECT_TRUE(Contains(page, "Content-Security-Policy\" content=\"default-src &#39;none&#39;;"));
    for (unsigned char c : page)
        if (c < 0x20 && c != '\n') {
            ADD_FAILURE() << "raw control byte " << static_cast<int>(c);
            break;
        }
}

TEST(ReportPage, IsOneSelfContainedDeterministicPage) {
    const Outcome r = Zeldb("--image " + kBefore + " report");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    ExpectSelfContained(r.out);
    ExpectAnchorsHold(r.out);
    EXPECT_EQ(r.out, Zeldb("--image " + kBefore + " report").out) << "two runs differ";
    // -o writes the same bytes to a file, and nothing to stdout
    char path[] = "/tmp/zeldb_report_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const Outcome o = Zeldb("--image " + kBefore + " report -o " + path);
    EXPECT_EQ(0, o.status) << o.err;
    EXPECT_EQ("", o.out);
    EXPECT_EQ(r.out, ReadFile(path));
    unlink(path);
}

TEST(ReportPage, EscapesTheDescriptionsTextsAndBytes) {
    const std::string page = Zeldb("--image " + kBefore + " report").out;
    // the parameter's and the key's descriptions, the string label
    EXPECT_TRUE(Contains(page, "ink code &lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_FALSE(Contains(page, "<script>alert"));
    EXPECT_TRUE(Contains(page, "horizontal &amp; vertical &lt;resolution&gt;"));
    EXPECT_TRUE(Contains(page, "command &quot;bytes&quot; of the head"));
    EXPECT_TRUE(Contains(page, "&quot;&lt;CL&gt;&quot;"));
    // the byte value: hex with its printable characters beside, escaped
    EXPECT_TRUE(Contains(page, "1B 40 00 FF 0A 07 51 58 26 3C 3E"));
    EXPECT_TRUE(Contains(page, "<span class=\"chars\">.@....QX&amp;&lt;&gt;</span>"));
}

TEST(ReportPage, GivesEveryKeyAndRowAPermanentAnchor) {
    const std::string page = Zeldb("--image " + kBefore + " report").out;
    for (const char* id : {"print_resolution", "print_resolution-mode-2", "head_command-ink-BK",
                           "head_command-ink-.3CCL.3E", "key-0x0004", "print_resolution--tree"})
        EXPECT_TRUE(Contains(page, std::string("id=\"") + id + "\"")) << id;
    // the settings without an answer are listed under their own anchors
    EXPECT_TRUE(Contains(page, "id=\"print_resolution-mode-other\""));
    EXPECT_TRUE(Contains(page, "id=\"head_command-ink-.other\""));
    EXPECT_TRUE(Contains(page, "1 setting answers nothing: DBR_NOT_FOUND 1."));
    // the index names the key, its description, unit and place
    const std::regex row("<tr data-key=\"0x1008\">.*?</tr>");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(page, m, row));
    for (const char* cell : {"print_resolution", "dpi", "before.zdl:15", "drv"})
        EXPECT_TRUE(Contains(m.str(), cell)) << cell;
}

TEST(ReportPage, WithoutDotSaysSoInPlaceOfThePicture) {
    const Outcome with = Zeldb("--image " + kBefore + " report");
    ASSERT_EQ(0, with.status);
    EXPECT_TRUE(Contains(with.out, "<figure class=\"tree\">"));
    EXPECT_TRUE(Contains(with.out, "<svg"));
    const Outcome without = Zeldb("--image " + kBefore + " report", "PATH=/nonexistent");
    EXPECT_EQ(0, without.status);
    EXPECT_TRUE(Contains(without.err,
                         "zeldb: report: the trees are not drawn: Graphviz's dot program "
                         "is not installed"));
    EXPECT_FALSE(Contains(without.out, "<svg"));
    EXPECT_TRUE(Contains(without.out, "<p class=\"warn\">The picture is not drawn: Graphviz"));
}

TEST(ReportPage, RefusesBadUsage) {
    EXPECT_EQ(2, Zeldb("report extra").status);
    const Outcome r = Zeldb("--image " + kBefore + " report -o /nonexistent/dir/page.html");
    EXPECT_EQ(2, r.status);
    EXPECT_TRUE(Contains(r.err, "/nonexistent/dir/page.html")) << r.err;
}

// The shipped database: every key has its section, every special route its
// view, within the size and time a reader can wait for.
TEST(ReportPage, ShowsTheShippedDatabaseWhole) {
    const auto start = std::chrono::steady_clock::now();
    const Outcome r = Zeldb("report");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(0, r.status) << r.err;
    const std::string& page = r.out;
    EXPECT_LE(page.size(), 8u << 20) << "the page is " << page.size() << " bytes";
    EXPECT_LT(seconds, 60) << "the report took " << seconds << " s";
    ExpectSelfContained(page);
    ExpectAnchorsHold(page);
    const nlohmann::json keys = nlohmann::json::parse(Zeldb("keys --json").out);
    const nlohmann::json& list = keys.is_array() ? keys : keys["keys"];
    size_t sections = 0;
    for (size_t at = 0; (at = page.find("<section class=\"key\"", at)) != std::string::npos; at++)
        sections++;
    EXPECT_EQ(list.size(), sections);
    for (const char* part : {
             "id=\"paper_size-paper_code-9\"",          // a table row
             "<figure class=\"tree\">",                 // a picture
             "folded to ",                              // a large tree, cut
             "<table class=\"records\">",               // an option list's records
             "<table class=\"parts\">",                 // a composite's parts
             "<table class=\"selectors\">",             // the parameter set's rows
             "id=\"sec-families\"", "0x1001 to 0x1FFF", // the families' ranges
         })
        EXPECT_TRUE(Contains(page, part)) << part;
}

TEST(ReportDiffPage, MarksTheChangedBytesAndNamesBothLeaves) {
    const Outcome r = Zeldb("diff " + kBefore + " " + kAfter + " --format html");
    EXPECT_EQ(1, r.status) << r.err; // the databases differ
    const std::string& page = r.out;
    ExpectSelfContained(page);
    ExpectAnchorsHold(page);
    EXPECT_TRUE(
        Contains(page, "<p class=\"summary-line\">zeldb diff " + kBefore + " " + kAfter +
                           ": 2 keys changed (print_resolution, head_command), 2 of 7 "
                           "settings differ; 1 added (new_flag); 1 removed (old_flag)</p>"));
    // the leaf in both files, and the changed byte marked in both values
    EXPECT_TRUE(Contains(page, "<code>before.zdl:21</code>"));
    EXPECT_TRUE(Contains(page, "<code>after.zdl:18</code>"));
    EXPECT_TRUE(Contains(page, "1B 28 61 01 00 <mark>01</mark>"));
    EXPECT_TRUE(Contains(page, "1B 28 61 01 00 <mark>02</mark>"));
    EXPECT_TRUE(Contains(page, "720 <mark>1440</mark>"));
    EXPECT_TRUE(Contains(page, "<li>mode=2</li>"));
    EXPECT_TRUE(Contains(page, "id=\"print_resolution\""));
    EXPECT_TRUE(Contains(page, "id=\"sec-added\""));
    EXPECT_TRUE(Contains(page, "id=\"sec-removed\""));
    // the same databases: nothing changed, status 0
    const Outcome same = Zeldb("diff " + kBefore + " " + kBefore + " --format html");
    EXPECT_EQ(0, same.status);
    EXPECT_TRUE(Contains(same.out, ": no differences</p>"));
}

} // namespace
