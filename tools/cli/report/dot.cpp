/*
** dot.cpp - Graphviz's dot as a child process (dot.h).
**
** The child gets the graphs on a pipe and gives SVG on another; one poll
** loop feeds the one and drains the other (and dot's stderr), so neither
** side can block the other whatever the sizes.  SIGPIPE is ignored while
** the child runs, so a dot that dies early is an error, not the end of the
** tool.  A run longer than kDotSeconds, or one that writes more than
** kDotMaxOutput, is killed with its whole process group.  The child is
** always waited for.  On Windows the graphs go through a temporary file that is
** deleted when closed, and the answer through a pipe.
*/
#include "tools/cli/report/dot.h"
#include "tools/common/echo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;
#else
#include <windows.h>
#endif

namespace zel::cli {

const char* const kPictureFont = "DejaVu Sans";

std::string FitSvg(const std::string& svg, double minScale) {
    const size_t at = svg.find("<svg width=\"");
    if (at != 0) return svg;
    const double points = std::strtod(svg.c_str() + 12, nullptr);
    if (!(points > 0)) return svg;
    const double px = points * 4 / 3;
    char style[128];
    std::snprintf(style, sizeof style,
                  "<svg style=\"width:100%%;max-width:%.0fpx;min-width:%.0fpx\" ", px,
                  px * minScale);
    return style + svg.substr(5);
}

size_t DotNodeCount(const std::string& graph) {
    size_t count = 0, start = 0;
    while (start < graph.size()) {
        size_t end = graph.find('\n', start);
        if (end == std::string::npos) end = graph.size();
        const std::string line = graph.substr(start, end - start);
        const size_t bracket = line.find(" [label=");
        if (bracket != std::string::npos && line.find("->") == std::string::npos) count++;
        start = end + 1;
    }
    return count;
}

namespace {

/* dot's answer split after each </svg>. */
std::vector<std::string> SplitSvgs(const std::string& out) {
    std::vector<std::string> svgs;
    size_t start = 0;
    const std::string end = "</svg>";
    for (;;) {
        const size_t at = out.find(end, start);
        if (at == std::string::npos) break;
        svgs.push_back(out.substr(start, at + end.size() - start));
        start = at + end.size();
    }
    return svgs;
}

#ifndef _WIN32

/* The path of `dot` on PATH, or "". */
std::string FindDot() {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty()) dir = ".";
        const std::string file = dir + "/dot";
        struct stat st;
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
            return file;
        start = end + 1;
    }
    return "";
}

double Now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

/* The pipes of one dot run: -1 where closed. */
struct DotRun {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;
};

void CloseFd(int* fd) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

/* dot -Tsvg started in a process group of its own, its three standard
** streams on pipes. */
bool SpawnDot(const std::string& dot, DotRun* run, std::string* problem) {
    int fds[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    for (auto& p : fds)
        if (pipe(p) != 0) {
            *problem = std::string("cannot make a pipe: ") + std::strerror(errno);
            for (auto& q : fds) CloseFd(&q[0]), CloseFd(&q[1]);
            return false;
        }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[0][0], 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1][1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[2][1], 2);
    for (auto& p : fds) posix_spawn_file_actions_addclose(&fa, p[0]), posix_spawn_file_actions_addclose(&fa, p[1]);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    char arg0[] = "dot", arg1[] = "-Tsvg";
    char* argv[] = {arg0, arg1, nullptr};
    const int spawned = posix_spawn(&run->pid, dot.c_str(), &fa, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    CloseFd(&fds[0][0]), CloseFd(&fds[1][1]), CloseFd(&fds[2][1]);
    run->in = fds[0][1], run->out = fds[1][0], run->err = fds[2][0];
    if (spawned == 0) return true;
    CloseFd(&run->in), CloseFd(&run->out), CloseFd(&run->err);
    *problem = "cannot run " + EchoText(dot, 0) + ": " + std::strerror(spawned);
    return false;
}

enum PumpEnd { PUMP_DONE, PUMP_TIMEOUT, PUMP_TOO_MUCH, PUMP_BROKEN };

/* One ready stream of the run: input written on, output or errors read
** (errors past kDotMaxErrors dropped). */
bool Service(DotRun& run, int fd, const std::string& input, size_t* written, std::string* out,
             std::string* err) {
    if (fd == run.in) {
        const ssize_t w = write(fd, input.data() + *written, input.size() - *written);
        if (w > 0) *written += static_cast<size_t>(w);
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || *written == input.size()) CloseFd(&run.in);
        return w >= 0 || errno == EAGAIN || errno == EINTR;
    }
    char buf[65536];
    const ssize_t r = read(fd, buf, sizeof buf);
    if (r > 0) {
        std::string& to = fd == run.out ? *out : *err;
        if (fd == run.out || to.size() < kDotMaxErrors) to.append(buf, static_cast<size_t>(r));
    } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        CloseFd(fd == run.out ? &run.out : &run.err);
    }
    return true;
}

/* Feeds the input and drains the output and errors until both close, the
** deadline passes or the output grows past its limit. */
PumpEnd Pump(DotRun& run, const std::string& input, std::string* out, std::string* err,
             double deadline) {
    fcntl(run.in, F_SETFL, fcntl(run.in, F_GETFL) | O_NONBLOCK);
    size_t written = 0;
    if (input.empty()) CloseFd(&run.in);
    bool broken = false;
    while (run.out >= 0 || run.err >= 0) {
        struct pollfd fds[3];
        int n = 0;
        for (int fd : {run.in, run.out, run.err})
            if (fd >= 0) fds[n++] = {fd, static_cast<short>(fd == run.in ? POLLOUT : POLLIN), 0};
        const double left = deadline - Now();
        if (left <= 0) return PUMP_TIMEOUT;
        const int ready = poll(fds, static_cast<nfds_t>(n), static_cast<int>(left * 1000) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return PUMP_BROKEN;
        for (int k = 0; k < n; k++)
            if (fds[k].revents != 0) broken |= !Service(run, fds[k].fd, input, &written, out, err);
        if (out->size() > kDotMaxOutput) return PUMP_TOO_MUCH;
    }
    return broken ? PUMP_BROKEN : PUMP_DONE;
}

/* Runs dot -Tsvg on input; false and *problem when it cannot.  The whole
** process group goes when the run is stopped; the child is always waited
** for. */
bool RunDot(const std::string& dot, const std::string& input, std::string* out,
            std::string* problem, double seconds) {
    DotRun run;
    if (!SpawnDot(dot, &run, problem)) return false;
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    std::string err;
    const PumpEnd end = Pump(run, input, out, &err, Now() + seconds);
    if (end == PUMP_TIMEOUT || end == PUMP_TOO_MUCH) kill(-run.pid, SIGKILL);
    CloseFd(&run.in), CloseFd(&run.out), CloseFd(&run.err);
    int status = 0;
    while (waitpid(run.pid, &status, 0) < 0 && errno == EINTR) {}
    sigaction(SIGPIPE, &old, nullptr);
    const std::string name = EchoText(dot, 0);
    if (end == PUMP_TIMEOUT || end == PUMP_TOO_MUCH) {
        *problem = name + (end == PUMP_TIMEOUT
                               ? " took longer than " + std::to_string(static_cast<int>(seconds)) + " s"
                               : " wrote more than " + std::to_string(kDotMaxOutput >> 20) + " MiB") +
                   " and was stopped";
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || end == PUMP_BROKEN) {
        const std::string first = err.substr(0, err.find('\n'));
        *problem = name + (WIFSIGNALED(status)
                               ? " was killed by signal " + std::to_string(WTERMSIG(status))
                               : " failed (status " + std::to_string(WEXITSTATUS(status)) + ")");
        if (!first.empty()) *problem += ": " + EchoText(first, 200);
        return false;
    }
    return true;
}

#else

std::string Narrow(const wchar_t* w) {
    std::string s;
    for (; *w != 0; w++) s += *w < 0x80 ? static_cast<char>(*w) : '?';
    return s;
}

/* The path of dot.exe on PATH, or "". */
std::wstring FindDot() {
    wchar_t path[MAX_PATH];
    const DWORD n = SearchPathW(nullptr, L"dot.exe", nullptr, MAX_PATH, path, nullptr);
    return n > 0 && n < MAX_PATH ? std::wstring(path) : std::wstring();
}

/* A temporary file holding text (or empty), open for the child to inherit. */
HANDLE TempFile(const std::string& text, std::wstring* name) {
    wchar_t dir[MAX_PATH], file[MAX_PATH];
    if (GetTempPathW(MAX_PATH, dir) == 0 || GetTempFileNameW(dir, L"zdb", 0, file) == 0)
        return INVALID_HANDLE_VALUE;
    *name = file;
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE h = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    DWORD written = 0;
    if ((!text.empty() &&
         (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
          written != text.size())) ||
        SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

/* A run of dot: its process in a job of its own (so that ending the job
** ends every process it started), its answer's pipe, its stderr's file. */
struct DotRun {
    PROCESS_INFORMATION pi = {};
    HANDLE job = nullptr, outRead = nullptr, err = INVALID_HANDLE_VALUE;
};

/* dot -Tsvg started suspended, put in its job, then let go, with input
** from a temporary file. */
bool StartDot(const std::wstring& dot, const std::string& input, DotRun* run,
              std::string* problem) {
    std::wstring inName, errName;
    HANDLE in = TempFile(input, &inName);
    run->err = TempFile("", &errName);
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE outWrite = nullptr;
    run->job = CreateJobObjectW(nullptr, nullptr);
    if (in == INVALID_HANDLE_VALUE || run->err == INVALID_HANDLE_VALUE || run->job == nullptr ||
        !CreatePipe(&run->outRead, &outWrite, &sa, 0)) {
        if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
        *problem = "cannot make the temporary files for dot";
        return false;
    }
    SetHandleInformation(run->outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = outWrite;
    si.hStdError = run->err;
    wchar_t cmd[] = L"dot -Tsvg";
    const BOOL started = CreateProcessW(dot.c_str(), cmd, nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &si,
                                        &run->pi);
    CloseHandle(outWrite);
    CloseHandle(in);
    if (!started) {
        *problem = "cannot run " + EchoText(Narrow(dot.c_str()), 0);
        return false;
    }
    AssignProcessToJobObject(run->job, run->pi.hProcess);
    ResumeThread(run->pi.hThread);
    return true;
}

/* The answer read until dot closes it; false when the deadline passes or
** the answer grows past its limit (the job is ended then). */
bool DrainDot(DotRun& run, std::string* out, double seconds) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    char buf[65536];
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(run.outRead, nullptr, 0, nullptr, &available, nullptr)) return true;
        if (available == 0) {
            if (GetTickCount64() > deadline) break;
            Sleep(5);
            continue;
        }
        DWORD got = 0;
        if (!ReadFile(run.outRead, buf, sizeof buf, &got, nullptr) || got == 0) return true;
        out->append(buf, got);
        if (out->size() > kDotMaxOutput) break;
    }
    TerminateJobObject(run.job, 1);
    return false;
}

/* The first line dot wrote on stderr. */
std::string FirstError(HANDLE err) {
    char buf[256];
    std::string first;
    if (SetFilePointer(err, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
        DWORD got = 0;
        if (ReadFile(err, buf, 200, &got, nullptr)) first.assign(buf, got);
    }
    return first.substr(0, first.find_first_of("\r\n"));
}

/* Runs dot -Tsvg with input from a temporary file and its answer through a
** pipe; its stderr goes to a second temporary file. */
bool RunDot(const std::wstring& dot, const std::string& input, std::string* out,
            std::string* problem, double seconds) {
    DotRun run;
    const bool started = StartDot(dot, input, &run, problem);
    const bool drained = started && DrainDot(run, out, seconds);
    DWORD status = 1;
    if (started) {
        WaitForSingleObject(run.pi.hProcess, INFINITE);
        GetExitCodeProcess(run.pi.hProcess, &status);
        CloseHandle(run.pi.hProcess);
        CloseHandle(run.pi.hThread);
    }
    const std::string first = run.err != INVALID_HANDLE_VALUE ? FirstError(run.err) : "";
    for (HANDLE h : {run.outRead, run.job, run.err})
        if (h != nullptr && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!started) return false;
    const std::string name = EchoText(Narrow(dot.c_str()), 0);
    if (!drained) {
        *problem = name + " took too long or wrote too much and was stopped";
        return false;
    }
    if (status != 0) {
        *problem = name + " failed (status " + std::to_string(status) + ")";
        if (!first.empty()) *problem += ": " + EchoText(first, 200);
        return false;
    }
    return true;
}

#endif

} // namespace

namespace {

/* The pictures of one answer of dot, each kept as KeepSvg rebuilds it; false
** when the answer does not hold one picture per graph. */
bool TakePictures(const std::string& out, size_t first, size_t count, std::vector<std::string>* svgs,
                  std::vector<std::string>* problems) {
    const std::vector<std::string> got = SplitSvgs(out);
    if (got.size() != count) return false;
    for (size_t i = 0; i < count; i++) {
        std::string why;
        if (!KeepSvg(got[i], &(*svgs)[first + i], &why))
            (*svgs)[first + i].clear(), (*problems)[first + i] = why;
    }
    return true;
}

} // namespace

void DrawGraphs(const std::vector<std::string>& graphs, std::vector<std::string>* svgs,
                std::vector<std::string>* problems, std::string* problem) {
    problem->clear();
    svgs->assign(graphs.size(), "");
    problems->assign(graphs.size(), "");
    if (graphs.empty()) return;
#ifdef _WIN32
    const std::wstring dotPath = FindDot();
    const std::string dot = Narrow(dotPath.c_str());
#else
    const std::string dot = FindDot();
    const std::string& dotPath = dot;
#endif
    if (dot.empty()) {
        *problem = "Graphviz's dot program is not installed (no dot on PATH)";
        return;
    }
    std::string input, out;
    for (const std::string& g : graphs) input += g;
    if (RunDot(dotPath, input, &out, problem, kDotSeconds) &&
        TakePictures(out, 0, graphs.size(), svgs, problems))
        return;
    if (problem->find(" and was stopped") != std::string::npos) return;
    /* the run failed: each graph on its own, so that a failure is its own */
    problem->clear();
    for (size_t i = 0; i < graphs.size(); i++) {
        std::string one, why;
        if (!RunDot(dotPath, graphs[i], &one, &why, kDotSeconds))
            (*problems)[i] = why;
        else if (!TakePictures(one, i, 1, svgs, problems))
            (*problems)[i] = EchoText(dot, 0) + " drew no picture";
        if (why.find(" and was stopped") != std::string::npos) {
            for (size_t j = i + 1; j < graphs.size(); j++) (*problems)[j] = why;
            return;
        }
    }
}

} // namespace zel::cli
