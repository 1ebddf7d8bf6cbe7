/*
** report_dot.cpp - Graphviz's dot as a child process (report_dot.h).
**
** The child gets the graphs on a pipe and gives SVG on another; one poll
** loop feeds the one and drains the other (and dot's stderr), so neither
** side can block the other whatever the sizes.  SIGPIPE is ignored while
** the child runs, so a dot that dies early is an error, not the end of the
** tool.  A run longer than kDotSeconds is killed.  The child is always
** waited for.  On Windows the graphs go through a temporary file that is
** deleted when closed, and the answer through a pipe.
*/
#include "tools/cli/report_dot.h"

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

// The child's environment: posix_spawn is handed the tool's own environment, so dot runs with the
// same variables the tool has.
extern char** environ;
#else
#include <windows.h>
#endif

namespace zeldb_cli {

const char* const kPictureFont = "DejaVu Sans";

// The width is read only when the text begins exactly with `<svg width="`; strtod starts after
// that 12-character prefix and stops at the unit. It is taken as points and turned into pixels at
// 4/3. Example: width="72pt" gives 96px, and with minScale 0.5 the style has
// max-width:96px;min-width:48px.
std::string FitSvg(const std::string& svg, double minScale) {
    const size_t at = svg.find("<svg width=\"");
    if (at != 0) return svg;
    const double points = std::strtod(svg.c_str() + 12, nullptr);
    // The negated test also sends a zero, negative or NaN width back unchanged.
    if (!(points > 0)) return svg;
    const double px = points * 4 / 3;
    char style[128];
    std::snprintf(style, sizeof style,
                  "<svg style=\"width:100%%;max-width:%.0fpx;min-width:%.0fpx\" ", px,
                  px * minScale);
    // substr(5) drops "<svg " so the style becomes the first attribute; dot's own width and height
    // attributes stay in the text.
    return style + svg.substr(5);
}

// A line counts when it holds " [label=" and no "->". So `  n3 [label="x"]` counts, and a labelled
// edge `n3 -> n4 [label="y"]` does not. A last line without '\n' is still read, because end falls
// back to the size and end + 1 then ends the loop.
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

// One deadline for the whole run of dot, covering both feeding it and reading its answer.
enum { kDotSeconds = 120 };

/* Removes every piece from `open` to the end of the next `close`. */
void Strip(std::string& s, const std::string& open, const std::string& close) {
    // After an erase the search restarts at the same position, since the text has moved left. An
    // opening with no closing after it stops the stripping there and keeps the rest. One newline
    // right after the closing is removed too, so stripped lines leave no blank line.
    size_t at = 0;
    while ((at = s.find(open, at)) != std::string::npos) {
        const size_t end = s.find(close, at + open.size());
        if (end == std::string::npos) return;
        size_t stop = end + close.size();
        if (stop < s.size() && s[stop] == '\n') stop++;
        s.erase(at, stop - at);
    }
}

/* One picture of dot's answer, made fit to stand inside a page: no prolog,
** comments, titles (tooltips of node numbers), ids (which would repeat
** from picture to picture) or namespace declarations. */
std::string CleanSvg(std::string svg) {
    // Whatever comes before the first "<svg" (prolog, doctype) is dropped; a piece with no "<svg"
    // is kept whole.
    const size_t start = svg.find("<svg");
    if (start != std::string::npos) svg.erase(0, start);
    Strip(svg, "<!--", "-->");
    Strip(svg, "<title>", "</title>");
    Strip(svg, " id=\"", "\"");
    /* inside HTML the elements are SVG's without a namespace declaration */
    Strip(svg, " xmlns=\"", "\"");
    Strip(svg, " xmlns:xlink=\"", "\"");
    return svg;
}

/* dot's answer split after each </svg>. */
std::vector<std::string> SplitSvgs(const std::string& out) {
    // Each piece runs from just past the previous "</svg>" through the next one. Text after the
    // last "</svg>" is ignored. DrawGraphs checks the count against the number of graphs.
    std::vector<std::string> svgs;
    size_t start = 0;
    const std::string end = "</svg>";
    for (;;) {
        const size_t at = out.find(end, start);
        if (at == std::string::npos) break;
        svgs.push_back(CleanSvg(out.substr(start, at + end.size() - start)));
        start = at + end.size();
    }
    return svgs;
}

#ifndef _WIN32

/* The path of `dot` on PATH, or "". */
std::string FindDot() {
    // With PATH unset the search uses /usr/bin and /bin. An empty entry means the current
    // directory. The `<=` also visits the empty entry after a trailing colon: "a:" tries "a/dot"
    // and then "./dot". Only a regular file the tool may execute is returned.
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

// A monotonic clock, so a change of the wall clock cannot move the deadline.
double Now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

/* Runs dot -Tsvg on input; false and *problem when it cannot. */
bool RunDot(const std::string& dot, const std::string& input, std::string* out,
            std::string* problem) {
    // Three pipes, for dot's stdin, stdout and stderr; each failure closes the pipes made before
    // it.
    int in[2], outp[2], errp[2];
    if (pipe(in) != 0)
        return *problem = std::string("cannot make a pipe: ") + std::strerror(errno), false;
    if (pipe(outp) != 0) {
        close(in[0]), close(in[1]);
        return *problem = std::string("cannot make a pipe: ") + std::strerror(errno), false;
    }
    if (pipe(errp) != 0) {
        close(in[0]), close(in[1]), close(outp[0]), close(outp[1]);
        return *problem = std::string("cannot make a pipe: ") + std::strerror(errno), false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The dup2 actions run before the closes, so the child keeps fds 0, 1 and 2 and no stray pipe
    // end. In particular, a child holding in[1] would never see end of input.
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, outp[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errp[1], 2);
    for (int fd : {in[0], in[1], outp[0], outp[1], errp[0], errp[1]})
        posix_spawn_file_actions_addclose(&fa, fd);
    char arg0[] = "dot", arg1[] = "-Tsvg";
    char* argv[] = {arg0, arg1, nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, dot.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent closes the child's ends. Reads then return 0 once dot exits, and a write to a dot
    // that is gone fails with EPIPE.
    close(in[0]), close(outp[1]), close(errp[1]);
    if (spawned != 0) {
        close(in[1]), close(outp[0]), close(errp[0]);
        *problem = "cannot run " + dot + ": " + std::strerror(spawned);
        return false;
    }

    // SIGPIPE is ignored only between spawning and waiting; the previous disposition is restored
    // after waitpid.
    struct sigaction ignore = {}, old = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &old);
    // Only the write end is made non-blocking, so a partial write never stalls the loop. Reads are
    // made only after poll reports the descriptor ready.
    fcntl(in[1], F_SETFL, fcntl(in[1], F_GETFL) | O_NONBLOCK);
    std::string err;
    size_t written = 0;
    int inFd = in[1];
    // With no input, stdin is closed at once so dot sees end of input straight away.
    if (input.empty()) close(inFd), inFd = -1;
    int outFd = outp[0], errFd = errp[0];
    const double deadline = Now() + kDotSeconds;
    bool timedOut = false, writeFailed = false;
    char buf[65536];
    // The loop runs until both stdout and stderr reach end of file; an input still open afterwards
    // is closed below.
    while (outFd >= 0 || errFd >= 0) {
        struct pollfd fds[3];
        int n = 0;
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
        if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
        const double left = deadline - Now();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        // The +1 keeps a sub-millisecond remainder from truncating to a zero timeout and spinning.
        // Example: left = 0.0004 gives 1 ms.
        const int ready = poll(fds, n, static_cast<int>(left * 1000) + 1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        for (int k = 0; k < n; k++) {
            // revents also reports POLLHUP and POLLERR, which lead to a read of 0 or an error, and
            // so to closing that descriptor.
            if (fds[k].revents == 0) continue;
            if (fds[k].fd == inFd) {
                const ssize_t w = write(inFd, input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                // A real write error, such as EPIPE from a dot that has exited, closes the input
                // and marks the run failed. A finished input is closed so dot gets end of file.
                if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                    writeFailed = w < 0;
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            const ssize_t r = read(fds[k].fd, buf, sizeof buf);
            if (r > 0) {
                (fds[k].fd == outFd ? *out : err).append(buf, static_cast<size_t>(r));
            } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                close(fds[k].fd);
                (fds[k].fd == outFd ? outFd : errFd) = -1;
            }
        }
    }
    // The child is killed only on timeout; otherwise waitpid waits for it to end by itself.
    if (timedOut) kill(pid, SIGKILL);
    for (int fd : {inFd, outFd, errFd})
        if (fd >= 0) close(fd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    sigaction(SIGPIPE, &old, nullptr);

    if (timedOut) {
        *problem = dot + " took longer than " + std::to_string(kDotSeconds) + " s and was stopped";
        return false;
    }
    // A write failure with exit 0 reads "failed (status 0)". Only the first line of dot's stderr
    // is added.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || writeFailed) {
        std::string first = err.substr(0, err.find('\n'));
        *problem = dot + (WIFSIGNALED(status)
                              ? " was killed by signal " + std::to_string(WTERMSIG(status))
                              : " failed (status " + std::to_string(WEXITSTATUS(status)) + ")");
        if (!first.empty()) *problem += ": " + first;
        return false;
    }
    return true;
}

#else

// Used only for messages; every non-ASCII unit becomes '?'.
std::string Narrow(const wchar_t* w) {
    std::string s;
    for (; *w != 0; w++) s += *w < 0x80 ? static_cast<char>(*w) : '?';
    return s;
}

/* The path of dot.exe on PATH, or "". */
std::wstring FindDot() {
    wchar_t path[MAX_PATH];
    // SearchPathW returns the size needed when the buffer is too small, so n >= MAX_PATH counts as
    // not found.
    const DWORD n = SearchPathW(nullptr, L"dot.exe", nullptr, MAX_PATH, path, nullptr);
    return n > 0 && n < MAX_PATH ? std::wstring(path) : std::wstring();
}

/* A temporary file holding text (or empty), open for the child to inherit. */
HANDLE TempFile(const std::string& text, std::wstring* name) {
    wchar_t dir[MAX_PATH], file[MAX_PATH];
    if (GetTempPathW(MAX_PATH, dir) == 0 || GetTempFileNameW(dir, L"zdb", 0, file) == 0)
        return INVALID_HANDLE_VALUE;
    *name = file;
    // The handle is inheritable so the child can use it as a standard handle. The file is deleted
    // once every handle on it, the parent's and the child's, is closed.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE h = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return h;
    DWORD written = 0;
    // The file pointer is moved back to the start after writing, because the child reads through
    // the same handle and its position.
    if ((!text.empty() &&
         (!WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
          written != text.size())) ||
        SetFilePointer(h, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
        CloseHandle(h);
        return INVALID_HANDLE_VALUE;
    }
    return h;
}

/* Runs dot -Tsvg with input from a temporary file and its answer through a
** pipe; its stderr goes to a second temporary file. */
bool RunDot(const std::wstring& dot, const std::string& input, std::string* out,
            std::string* problem) {
    // With the input in a file there is nothing to feed, so only stdout needs draining.
    std::wstring inName, errName;
    HANDLE in = TempFile(input, &inName);
    HANDLE err = TempFile("", &errName);
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr;
    if (in == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE ||
        !CreatePipe(&outRead, &outWrite, &sa, 0)) {
        for (HANDLE h : {in, err})
            if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        *problem = "cannot make the temporary files for dot";
        return false;
    }
    // Only the write end of the pipe reaches the child. Once the parent closes its copy, the pipe
    // breaks when dot exits, and that ends the read loop.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = outWrite;
    si.hStdError = err;
    PROCESS_INFORMATION pi = {};
    wchar_t cmd[] = L"dot -Tsvg";
    const BOOL started = CreateProcessW(dot.c_str(), cmd, nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &si, &pi);
    CloseHandle(outWrite);
    CloseHandle(in);
    if (!started) {
        CloseHandle(outRead);
        CloseHandle(err);
        *problem = "cannot run " + Narrow(dot.c_str());
        return false;
    }
    const ULONGLONG deadline = GetTickCount64() + kDotSeconds * 1000ull;
    bool timedOut = false;
    char buf[65536];
    for (;;) {
        DWORD available = 0;
        // PeekNamedPipe fails once every writer has closed, which means dot is done. While nothing
        // is waiting, the deadline is checked and the loop sleeps 5 ms.
        if (!PeekNamedPipe(outRead, nullptr, 0, nullptr, &available, nullptr)) break; /* closed */
        if (available == 0) {
            if (GetTickCount64() > deadline) {
                timedOut = true;
                TerminateProcess(pi.hProcess, 1);
                break;
            }
            Sleep(5);
            continue;
        }
        DWORD got = 0;
        if (!ReadFile(outRead, buf, sizeof buf, &got, nullptr) || got == 0) break;
        out->append(buf, got);
    }
    // The process is waited for even after TerminateProcess; status stays 1 if its exit code
    // cannot be read.
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(pi.hProcess, &status);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(outRead);
    std::string first;
    // dot's writes moved the shared file pointer, so it is moved back before reading. At most 200
    // bytes are read, cut below at the first CR or LF.
    if (SetFilePointer(err, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
        DWORD got = 0;
        if (ReadFile(err, buf, 200, &got, nullptr)) first.assign(buf, got);
    }
    CloseHandle(err);
    first = first.substr(0, first.find_first_of("\r\n"));
    const std::string name = Narrow(dot.c_str());
    if (timedOut) {
        *problem = name + " took longer than " + std::to_string(kDotSeconds) + " s and was stopped";
        return false;
    }
    if (status != 0) {
        *problem = name + " failed (status " + std::to_string(status) + ")";
        if (!first.empty()) *problem += ": " + first;
        return false;
    }
    return true;
}

#endif

} // namespace

// The problem is cleared first, so an empty result with an empty problem means no graphs rather
// than a failure. All graphs go to dot as one input, and dot answers with one SVG after another. A
// count that differs from the number of graphs fails the whole call.
std::vector<std::string> DrawGraphs(const std::vector<std::string>& graphs, std::string* problem) {
    problem->clear();
    if (graphs.empty()) return {};
#ifdef _WIN32
    const std::wstring dotPath = FindDot();
    const std::string dot = Narrow(dotPath.c_str());
#else
    const std::string dot = FindDot();
    // The alias lets the RunDot call below be the same on both platforms.
    const std::string& dotPath = dot;
#endif
    if (dot.empty()) {
        *problem = "Graphviz's dot program is not installed (no dot on PATH)";
        return {};
    }
    std::string input, out;
    for (const std::string& g : graphs) input += g;
    if (!RunDot(dotPath, input, &out, problem)) return {};
    std::vector<std::string> svgs = SplitSvgs(out);
    if (svgs.size() != graphs.size()) {
        *problem = dot + " drew " + std::to_string(svgs.size()) + " pictures for " +
                   std::to_string(graphs.size()) + " graphs";
        return {};
    }
    return svgs;
}

} // namespace zeldb_cli
