/*
** run_tool.h - runs a command-line tool through the shell for the tool
** tests, and keeps what it printed on each stream and its exit status.
** Standard error goes to a temporary file, removed afterwards.
*/
#ifndef ZELDB_TESTS_SUPPORT_RUN_TOOL_H
#define ZELDB_TESTS_SUPPORT_RUN_TOOL_H

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/support/read_file.h"

namespace zel {

struct Outcome {
    int status = -1; // exit status; 128 + signal when killed
    std::string out, err;
};

// Runs `TOOL ARGS` (ARGS is shell text) with shell text in front (an
// environment assignment, a cd, a umask).
inline Outcome RunTool(const std::string& tool, const std::string& args,
                       const std::string& env = "") {
    char errPath[] = "/tmp/zeldb_tool_test_XXXXXX";
    const int fd = mkstemp(errPath);
    if (fd >= 0) close(fd);
    const std::string cmd = env + " " + tool + " " + args + " 2>" + errPath;
    Outcome r;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.err = ReadFile(errPath);
    unlink(errPath);
    return r;
}

} // namespace zel

#endif /* ZELDB_TESTS_SUPPORT_RUN_TOOL_H */
