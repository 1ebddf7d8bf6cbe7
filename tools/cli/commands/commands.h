/*
** commands.h - the database commands of the zeldb tool, as the command
** table (command_list.cpp) calls them.  Each returns the exit status and throws
** ToolError for bad usage or unreadable input.
*/
#ifndef ZELDB_TOOLS_CLI_COMMANDS_H
#define ZELDB_TOOLS_CLI_COMMANDS_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/cli/shared/cli.h"

namespace zel::cli {

struct QueryOutput {
    int64_t buffer = -1; /* --buffer N, or -1 */
    bool json = false;
    bool raw = false;
};

int RunQuery(const Database& db, zel::Family family, uint16_t key, Query& query,
             const QueryOutput& out);
int RunExplain(const Database& db, zel::Family family, uint16_t key, Query& query, bool json);
/* Why the key has no answer under the query, as explain's `why:` says it
** (recorded from the library's steps); "" when no step tells. */
std::string WhyNoAnswer(const Database& db, int family, uint16_t key, Query& query);
int RunKeys(const Database& db, bool json);

struct TreeOptions {
    bool all = false;            /* every branch, not only those to the key's leaves */
    int depth = -1;              /* levels shown below the root, or -1 */
    std::string format = "text"; /* text, json or dot */
};
/* what: a key (number or symbol) or the name of a node. */
int RunTree(const Database& db, const std::string& what, const TreeOptions& opt);
/* A key's trees as `tree KEY` shows them: the Graphviz text (its labels set
** in font), the text (trees only) and the note on what the route reads
** besides; dot and text are empty for a key without trees. */
struct KeyTreeViews {
    std::string dot, text, note;
};
KeyTreeViews DrawKeyTree(const Database& db, uint16_t key, const TreeOptions& opt,
                         const std::string& font);

struct TableOptions {
    std::string vary; /* "" : every parameter the key's trees test */
    bool all = false; /* also rows that fail only for a parameter left out */
    bool json = false;
    uint64_t maxRows = 100000;
};
int RunTable(const Database& db, uint16_t key, Query& query, const TableOptions& opt);

/* What `zeldb diff` found, as the review page shows it (diff.cpp fills it). */
struct DiffPageGroup {
    std::string leafA, leafB;     /* "paper (a.zdl:48)"; "" where no leaf answers alone */
    std::string answerA, answerB; /* the answers as the text diff shows them */
    bool bytes = false;           /* both answers are byte values, in bytesA and bytesB */
    std::vector<uint8_t> bytesA, bytesB;
    std::vector<std::string> combinations; /* the first few settings */
    uint64_t count = 0;                    /* settings in the group */
    bool answersVary = false;              /* the answers shown are the first setting's */
};
struct DiffPageKey {
    uint16_t key = 0;
    uint64_t combinations = 0, differing = 0;
    std::vector<DiffPageGroup> groups;
};
struct DiffPageData {
    std::string pathA, pathB;
    const Database* a = nullptr;
    const Database* b = nullptr;
    std::vector<uint16_t> added, removed, skipped;
    std::vector<DiffPageKey> changed;
    uint64_t maxCombinations = 0;
};
struct DiffOptions {
    uint64_t maxCombinations = 1000000;
    uint64_t show = 10;            /* combinations shown per leaf */
    std::string format = "text";   /* text, json or html (the review page) */
    CompileSettings compiling;     /* -Wno-KIND, --max-input */
    std::string output;            /* -o FILE, or "" for stdout */
    std::vector<std::string> keys; /* --key: only these keys (names or numbers) */
    /* Writes the review page (format html): the report's DiffPage, handed
    ** down by the command table so that the commands need not include the
    ** report, which draws with them. */
    std::string (*htmlPage)(const DiffPageData& page) = nullptr;
};
int RunDiff(const std::string& pathA, const std::string& pathB, const QueryArgs& args,
            const DiffOptions& opt);
/* One flag per byte of b: it differs from a's byte at its place, or a is
** shorter.  What the diff marks as changed. */
std::vector<bool> ChangedBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

/* A key the database answers, as `keys` lists it. */
struct KeyEntry {
    uint16_t key = 0;
    int family = 0;
    int64_t root = -1; /* -1: no directory entry */
    std::string what;  /* what the root is, or what the extra tables hold */
    std::string route; /* "option list", "composite", "parameter set", or "" */
};
/* Every key the database answers, by number. */
std::map<uint16_t, KeyEntry> KeyEntries(const zel::DataBaseImage* img, const Names& names);

/* Keys that the database answers: the directory's keys and the Drv special
** keys that the extra tables answer. */
std::vector<uint16_t> AnswerableKeys(const zel::DataBaseImage* img);

} // namespace zel::cli

#endif /* ZELDB_TOOLS_CLI_COMMANDS_H */
