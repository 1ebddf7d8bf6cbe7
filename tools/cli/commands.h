/*
** commands.h - the subcommands of the zeldb tool.  Each returns the exit
** status and throws ToolError for bad usage or unreadable input.
*/
#ifndef ZELDB_TOOLS_CLI_COMMANDS_H
#define ZELDB_TOOLS_CLI_COMMANDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "tools/cli/cli.h"

namespace zeldb_cli {

struct QueryOutput {
    int64_t buffer = -1; /* --buffer N, or -1 */
    bool json = false;
    bool raw = false;
};

int RunQuery(const Database& db, zel::Family family, uint16_t key, Query& query,
             const QueryOutput& out);
int RunExplain(const Database& db, zel::Family family, uint16_t key, Query& query);
int RunKeys(const Database& db);
int RunTree(const Database& db, uint16_t key);
int RunTable(const Database& db, uint16_t key, const std::string& vary, Query& query, bool json,
             uint64_t maxRows);
int RunDiff(const std::string& pathA, const std::string& pathB, const Query& base,
             uint64_t maxCombinations, uint64_t show);

int RunCheck(const Database& db, const std::string& file);
int RunCompile(const std::string& file, const std::string& output, const std::string& symbol);
int RunDecompile(const Database& db);
int RunStats(const Database& db);

/* Keys that the database answers: the directory's keys and the Drv special
** keys that the extra tables answer. */
std::vector<uint16_t> AnswerableKeys(const zel::DataBaseImage* img);

} // namespace zeldb_cli

#endif /* ZELDB_TOOLS_CLI_COMMANDS_H */
