// The HTML pages of the zeldb tool, read as files: `zeldb report` and
// `zeldb diff --format html` on the fixtures before.zdl and after.zdl and on
// the shipped database.  (browser_test.py opens the same pages in a real
// browser.)
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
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

// Nothing to fetch, no script but the page's own, and no raw control byte.
void ExpectSelfContained(const std::string& page) {
    for (const char* fetch :
         {"http:", "https:", " src=", "url(", "@import", "<link rel=\"stylesheet"})
        EXPECT_FALSE(Contains(page, fetch)) << fetch;
    EXPECT_TRUE(Contains(page, "Content-Security-Policy\" content=\"default-src &#39;none&#39;;"));
    EXPECT_FALSE(Contains(page, "unsafe-inline&#39;; img")) << "scripts allowed inline";
    EXPECT_TRUE(Contains(page, "script-src &#39;sha256-"));
    size_t scripts = 0;
    for (size_t at = 0; (at = page.find("<script", at)) != std::string::npos; at++) scripts++;
    EXPECT_EQ(1u, scripts) << "a script besides the page's own";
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
    // the policy names the page's script by its hash (a changed script needs
    // its new hash in assets.cpp: this prints it)
    const size_t open = r.out.find("<script>") + 8, end = r.out.find("</script>");
    ASSERT_LT(open, end);
    char script[] = "/tmp/zeldb_report_script_XXXXXX";
    const int sfd = mkstemp(script);
    ASSERT_GE(sfd, 0);
    ASSERT_EQ(static_cast<ssize_t>(end - open), write(sfd, r.out.data() + open, end - open));
    ::close(sfd);
    const Outcome hash = zel::RunTool("openssl", std::string("dgst -sha256 -binary ") + script +
                                                     " | base64");
    unlink(script);
    if (hash.status == 0) {
        EXPECT_TRUE(Contains(r.out, "script-src &#39;sha256-" +
                                        hash.out.substr(0, hash.out.find('\n')) + "&#39;"))
            << "the script's hash is sha256-" << hash.out;
    }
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
    const Outcome empty = Zeldb("--image " + kBefore + " report -o ''");
    EXPECT_EQ(2, empty.status);
    EXPECT_EQ("", empty.out);
    EXPECT_TRUE(Contains(empty.err, "an empty file name")) << empty.err;
    const Outcome both = Zeldb("diff " + kBefore + " " + kAfter + " --format html --json");
    EXPECT_EQ(2, both.status);
    EXPECT_EQ("", both.out);
    EXPECT_TRUE(Contains(both.err, "--json and --format html ask for two formats")) << both.err;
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

// Shell text for a file path.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// A folder of its own under /tmp, removed with everything in it.
struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/zeldb_report_dir_XXXXXX";
        path = mkdtemp(t) != nullptr ? t : "/tmp";
    }
    ~TempDir() { (void)std::system(("rm -rf " + Quoted(path)).c_str()); }
    std::string Write(const std::string& name, const std::string& text) const {
        const std::string file = path + "/" + name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
};

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) n++;
    return n;
}

// Twenty keys under one root made of five shared switches of nine cases
// each: 100,000 settings a key, two million in all, from 640 bytes.
std::string SharedDefs() {
    std::string keys, leaves;
    for (int k = 0; k < 20; k++) {
        char key[8];
        std::snprintf(key, sizeof key, "0x%04X", 0x0101 + k);
        keys += (k ? ", " : "") + std::string(key);
        leaves += " " + std::string(key) + ": 1";
    }
    std::string text = "root for " + keys + " = @d1\n";
    for (int d = 1; d <= 5; d++)
        text += "def d" + std::to_string(d) + " = switch i" + std::to_string(d) +
                " { case 1,2,3,4,5,6,7,8,9: @" + (d < 5 ? "d" + std::to_string(d + 1) : "v") +
                " }\n";
    return text + "def v = {" + leaves + " }\n";
}

TEST(ReportPage, GrowsWithTheDescriptionNotItsExpansion) {
    TempDir dir;
    const std::string file = dir.Write("shared.zdl", SharedDefs());
    const auto start = std::chrono::steady_clock::now();
    const Outcome r = Zeldb("--image " + file + " report");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_LT(r.out.size(), 1u << 20) << "the page is " << r.out.size() << " bytes";
    EXPECT_LT(seconds, 10) << "the report took " << seconds << " s";
    ExpectAnchorsHold(r.out);
    EXPECT_EQ(20u, Count(r.out, "<section class=\"key\""));
    // the shared root drawn once, whole, and linked from the other 19 keys
    EXPECT_EQ(1u, Count(r.out, "<figure class=\"tree\">"));
    EXPECT_EQ(19u, Count(r.out, "it is drawn once, at <a href=\"#key-0x0101--tree\">"));
    // each key past what the page tables for one key, and how to see it all
    EXPECT_TRUE(Contains(r.out, "More than 20,000 settings"));
    EXPECT_TRUE(Contains(r.out, "`zeldb table 0x0114 --all --max-rows N` prints them"));
    // the tree as text keeps its lines
    const size_t pre = r.out.find("<pre class=\"tree\">");
    ASSERT_NE(std::string::npos, pre);
    const std::string tree = r.out.substr(pre, r.out.find("</pre>", pre) - pre);
    EXPECT_FALSE(Contains(tree, "\\x0A"));
    EXPECT_GT(Count(tree, "\n"), 10u);
}

TEST(ReportPage, CutsLongTablesWhereItSaysSo) {
    // 600 settings, each with its own answer (rows that cannot be grouped),
    // and 600 more without one
    std::string cases;
    for (int c = 1; c <= 600; c++)
        cases += " case " + std::to_string(c) + ": 0x0101: " + std::to_string(c) + ", " +
                 std::to_string(c);
    TempDir dir;
    const std::string file = dir.Write("long.zdl", "root for 0x0101 = guarded i2 { guard 1 {"
                                                   " switch i1 {" + cases + " } } }\n");
    const Outcome r = Zeldb("--image " + file + " report");
    ASSERT_EQ(0, r.status) << r.err;
    ExpectAnchorsHold(r.out);
    EXPECT_TRUE(Contains(r.out, "200 more rows are left out (a table shows at most 400 rows): "
                                "`zeldb table 0x0101` prints them all."));
    EXPECT_TRUE(Contains(r.out, "id=\"key-0x0101-i1-400-i2-1\""));
    EXPECT_FALSE(Contains(r.out, "id=\"key-0x0101-i1-401-i2-1\""));
}

// Labels that Graphviz would decode, and a text longer than dot takes: the
// pictures are drawn all the same, showing the text as written, cut with a
// visible "…"; the file name's ESC and broken UTF-8 come out escaped.
TEST(ReportPage, DrawsHostileLabelsAsWritten) {
    TempDir dir;
    const std::string name = "h\x1B[31m\xFF.zdl";
    std::string text = ReadFile(kFix + "/hostile.zdl");
    text += "const 0x0104 text \"" + std::string(16400, 'x') + "\"\n";
    text += "root for 0x0105 = switch i1 { case 1: 0x0105: text \"" + std::string(16400, 'y') +
            "\" case 2: 0x0105: 2 }\n";
    dir.Write(name, text);
    const Outcome r = Zeldb("--image " + Quoted(dir.path + "/" + name) + " report");
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.err);
    ExpectSelfContained(r.out);
    ExpectAnchorsHold(r.out);
    EXPECT_EQ(3u, Count(r.out, "<figure class=\"tree\">")) << "a picture is missing";
    EXPECT_TRUE(Contains(r.out, "&quot;&amp;#x1b;[31m&quot;</text>"));
    EXPECT_TRUE(Contains(r.out, "&quot;&amp;lt;i&amp;gt;&quot;</text>"));
    EXPECT_TRUE(Contains(r.out, "h\\x1B[31m\\xFF.zdl:"));
    EXPECT_TRUE(Contains(r.out, "yyy\xE2\x80\xA6"));
    // ids stay apart: the labels "-3" and "m3", the values -3 and 3
    for (const char* id : {"tag_key-code-.2D3", "tag_key-code-m3", "raw_bytes-mode-.2D3",
                           "raw_bytes-mode-3"})
        EXPECT_TRUE(Contains(r.out, std::string("id=\"") + id + "\"")) << id;
}

// A `dot` that is not Graphviz's: what it prints is refused unless it is a
// picture and nothing else; a slow or flooding one is stopped with its
// children; its stderr comes out escaped.
TEST(ReportPage, KeepsDotOnALeash) {
    TempDir dir;
    auto fakeDot = [&](const std::string& script) {
        const std::string path = dir.Write("dot", "#!/bin/sh\n" + script);
        chmod(path.c_str(), 0755);
        return "PATH=" + Quoted(dir.path) + ":/usr/bin:/bin";
    };
    const std::string page = "--image " + kBefore + " report";
    // a picture with a script in it: refused, named on stderr and the page
    const std::string svg = "<svg width=\"10pt\" height=\"10pt\"><g><script>alert(7)</script>"
                            "</g></svg>";
    std::string twice;
    for (int i = 0; i < 2; i++) twice += "printf '%s\\n' '" + svg + "'\n";
    const std::string evil = fakeDot("cat >/dev/null\n" + twice);
    const Outcome r = Zeldb(page, evil);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_TRUE(Contains(r.err, "zeldb: report: the tree of key 0x1008 (print_resolution) is not "
                                "drawn: the picture holds the element script")) << r.err;
    EXPECT_FALSE(Contains(r.out, "alert(7)"));
    EXPECT_TRUE(Contains(r.out, "<p class=\"warn\">The picture is not drawn: the picture holds "
                                "the element script.</p>"));
    EXPECT_EQ(1, Zeldb(page + " --require-pictures", evil).status);
    // events, outside references and foreign content are refused the same way
    for (const char* bad : {"<svg onload=\"x()\"></svg>", "<svg><a href=\"x\"/></svg>",
                            "<svg><foreignObject/></svg>", "<svg><g fill=\"url(#x)\"/></svg>",
                            "<svg><text>&#x1b;</text></svg>"}) {
        const Outcome b = Zeldb(page, fakeDot("cat >/dev/null; printf '%s%s' '" +
                                              std::string(bad) + "' '" + bad + "'\n"));
        EXPECT_FALSE(Contains(b.out, "<figure class=\"tree\">")) << bad;
        EXPECT_TRUE(Contains(b.err, "is not drawn: the picture holds")) << bad << b.err;
    }
    // a failing dot: its stderr escaped on ours
    const Outcome f = Zeldb(page, fakeDot("printf 'bad \\033[31m\\n' >&2; exit 3\n"));
    EXPECT_TRUE(Contains(f.err, "failed (status 3): bad \\x1B[31m")) << f.err;
    // a flood is stopped at the output limit
    const Outcome z = Zeldb(page, fakeDot("cat /dev/zero\n"));
    EXPECT_TRUE(Contains(z.err, "MiB and was stopped")) << z.err;
    // a slow dot with a child: both killed when the time is up
    const std::string pidFile = dir.path + "/child";
    const auto start = std::chrono::steady_clock::now();
    const Outcome s = Zeldb(page, fakeDot("sleep 300 & echo $! > " + Quoted(pidFile) +
                                          "\nexec sleep 300\n"));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(Contains(s.err, "s and was stopped")) << s.err;
    EXPECT_LT(seconds, 60);
    const std::string child = ReadFile(pidFile);
    ASSERT_FALSE(child.empty());
    usleep(200000);
    const std::string stat = ReadFile("/proc/" + child.substr(0, child.find('\n')) + "/stat");
    EXPECT_TRUE(stat.empty() || Contains(stat, ") Z ")) << "dot's child still runs: " << stat;
}

// A signal while the page is being written: the temporary file goes, the
// old page stays whole, and the tool ends by the signal.  The signal is sent
// the moment the temporary file appears (inotify), well inside the write
// of a page of megabytes and its sync.
TEST(ReportPage, LeavesNoTemporaryFileWhenStopped) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir dir;
        const std::string target = dir.Write("page.html", "old page\n");
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, dir.path.c_str(), IN_CREATE), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            execl(ZELDB_EXE, "zeldb", "report", "-o", target.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        char event[4096];
        const ssize_t got = read(watch, event, sizeof event); // the temporary file is made
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        close(watch);
        ASSERT_GT(got, 0);
        const std::string page = ReadFile(target);
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(sig, WTERMSIG(status));
            EXPECT_EQ("old page\n", page);
        } else { // the write won the race: the new page, whole
            EXPECT_TRUE(Contains(page, "</html>\n")) << "signal " << sig;
        }
        EXPECT_EQ(0, std::system(("! ls -A " + Quoted(dir.path) + " | grep -q '^[.]'").c_str()))
            << "a temporary file is left after signal " << sig;
    }
}

// A clock leaf answers one fixed time, stated on the page, so two runs a
// second apart give the same page; `table` and `diff` hold it the same way.
TEST(ReportPage, HoldsTheClockStill) {
    TempDir dir;
    const std::string file =
        dir.Write("clock.zdl", "root for 0x0101 = switch i1 { case 1: 0x0101: computed 5 }\n");
    const Outcome first = Zeldb("--image " + file + " report");
    ASSERT_EQ(0, first.status) << first.err;
    EXPECT_TRUE(Contains(first.out, "clock leaves answer the time 2000-01-01 00:00:00"));
    usleep(1100000);
    EXPECT_EQ(first.out, Zeldb("--image " + file + " report").out) << "two runs differ";
    const Outcome table = Zeldb("--image " + file + " table 0x0101");
    // "=20000101000000\n" in the clock-set command
    EXPECT_TRUE(Contains(table.out, "3D 32 30 30 30 30 31 30 31 30 30 30 30 30 30 0A"))
        << table.out;
    EXPECT_EQ(0, Zeldb("diff " + file + " " + file).status);
}

} // namespace
