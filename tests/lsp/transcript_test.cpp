// The server's conversations: each tests/fixtures/lsp/*.txt is a transcript
// of what a client sends ("-> ") and what the server answers ("<- "), in
// order.  An expected message is matched as a pattern: each member it names
// must be there with the value it gives (objects in part, arrays whole and
// in order), so a transcript says what matters and no more.
//
// In a transcript "${DIR}" is the URI of the transcript's folder of files
// (tests/fixtures/lsp/NAME/); "-> open FILE" opens that file with its text
// on disk; "-> raw TEXT" sends TEXT as bytes ("\r\n" written so), framing
// and all; "-> change FILE TEXT" sends the whole new text of FILE (a JSON
// string).  The client pauses after each message it sends: the server
// checks there whatever changed.
#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/lsp/protocol.h"
#include "tools/lsp/run.h"
#include "tools/lsp/transport.h"

namespace zel::lsp {
namespace {

const std::string kFixtures = ZELDB_LSP_FIXTURES;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

// Whether actual has every member pattern names, with its value.
bool Matches(const Json& pattern, const Json& actual, std::string* where) {
    if (pattern.is_object()) {
        if (!actual.is_object()) return *where = pattern.dump(), false;
        for (auto it = pattern.begin(); it != pattern.end(); ++it) {
            auto a = actual.find(it.key());
            if (a == actual.end()) return *where = "no member " + it.key(), false;
            if (!Matches(it.value(), *a, where)) return *where = it.key() + "." + *where, false;
        }
        return true;
    }
    if (pattern.is_array()) {
        if (!actual.is_array() || actual.size() != pattern.size())
            return *where = "array of " + std::to_string(pattern.size()), false;
        for (size_t i = 0; i < pattern.size(); ++i)
            if (!Matches(pattern[i], actual[i], where))
                return *where = std::to_string(i) + "." + *where, false;
        return true;
    }
    if (pattern != actual) return *where = pattern.dump() + " != " + actual.dump(), false;
    return true;
}

// The bytes a transcript's "-> " line sends.
std::string Outgoing(const std::string& line, const std::string& folder, const std::string& dir) {
    if (line.compare(0, 4, "raw ") == 0) return Replace(line.substr(4), "\\r\\n", "\r\n");
    if (line.compare(0, 5, "open ") == 0) {
        const std::string file = line.substr(5);
        const Json m = {{"jsonrpc", "2.0"},
                        {"method", "textDocument/didOpen"},
                        {"params",
                         {{"textDocument",
                           {{"uri", dir + "/" + file},
                            {"languageId", "zdl"},
                            {"version", 1},
                            {"text", Slurp(folder + "/" + file)}}}}}};
        return Transport::Frame(m.dump());
    }
    if (line.compare(0, 7, "change ") == 0) {
        const size_t space = line.find(' ', 7);
        const Json m = {
            {"jsonrpc", "2.0"},
            {"method", "textDocument/didChange"},
            {"params",
             {{"textDocument", {{"uri", dir + "/" + line.substr(7, space - 7)}, {"version", 2}}},
              {"contentChanges", Json::array({{{"text", Json::parse(line.substr(space + 1))}}})}}}};
        return Transport::Frame(m.dump());
    }
    return Transport::Frame(line);
}

void RunTranscript(const std::string& name) {
    const std::string folder = kFixtures + "/" + name.substr(0, name.size() - 4);
    const std::string dir = UriOfPath(folder);
    std::string input;
    std::vector<size_t> ends; // where each message sent ends: the client pauses there
    std::vector<std::pair<int, Json>> expected;
    std::istringstream lines(Replace(Slurp(kFixtures + "/" + name), "${DIR}", dir));
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (line.compare(0, 3, "-> ") == 0) {
            input += Outgoing(line.substr(3), folder, dir);
            ends.push_back(input.size());
        }
        if (line.compare(0, 3, "<- ") == 0)
            expected.push_back({number, Json::parse(line.substr(3))});
    }
    size_t at = 0;
    std::vector<Json> got;
    const int status = Serve(
        [&](char* buf, size_t n) {
            // never past the end of the message being read
            size_t end = input.size();
            for (size_t e : ends)
                if (e > at) {
                    end = e;
                    break;
                }
            const size_t k = std::min(n, end - at);
            input.copy(buf, k, at);
            at += k;
            return k;
        },
        [&](const std::string& framed) {
            const size_t body = framed.find("\r\n\r\n");
            got.push_back(Json::parse(framed.substr(body + 4)));
        },
        [](int) { return false; });
    (void)status;
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_LT(i, got.size()) << name << ":" << expected[i].first << ": no answer";
        std::string where;
        EXPECT_TRUE(Matches(expected[i].second, got[i], &where))
            << name << ":" << expected[i].first << ": " << where << "\n  got " << got[i].dump();
    }
    for (size_t i = expected.size(); i < got.size(); ++i)
        ADD_FAILURE() << name << ": more than expected: " << got[i].dump();
}

TEST(LspTranscript, EachTranscript) {
    DIR* d = opendir(kFixtures.c_str());
    ASSERT_NE(nullptr, d);
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".txt") == 0) names.push_back(n);
    }
    closedir(d);
    ASSERT_FALSE(names.empty());
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        RunTranscript(n);
    }
}

} // namespace
} // namespace zel::lsp
