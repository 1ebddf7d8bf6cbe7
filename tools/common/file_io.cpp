/*
** file_io.cpp - writing output files for both tools (see file_io.h for
** what each case does).
**
** Invariants: a regular file is only ever replaced by rename(2) of a
** complete, synced temporary file from its own folder; the temporary file
** is removed on every failure path; a symbolic link is never replaced; the
** reason given is the errno of the call that failed.
*/
#include "tools/common/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zel {

namespace {

bool Fail(int err, std::string* reason) {
    *reason = std::strerror(err != 0 ? err : EIO);
    return false;
}

} // namespace

#ifndef _WIN32

namespace {

std::string DirName(const std::string& p) {
    const size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

std::string BaseName(const std::string& p) {
    const size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

/* write(2) until everything is written, across short writes and signals. */
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

/* What a path leads to once its symbolic links are followed. */
struct Destination {
    std::string path; /* the file to write */
    bool exists = false;
    struct stat st {};    /* when it exists */
    bool inPlace = false; /* not a regular file: open and write it */
};

bool IsProcPath(const std::string& p) { return p.compare(0, 6, "/proc/") == 0; }

/* Follows the chain of links from path.  A link that leads into /proc
** (/dev/stdout, /dev/fd/N) names an open descriptor whose link text is no
** path (pipe:[...]): such a path is written in place, through the kernel's
** own lookup. */
bool Resolve(const std::string& path, Destination* d, int* err) {
    std::string cur = path;
    for (int hops = 0;; ++hops) {
        struct stat ls;
        if (lstat(cur.c_str(), &ls) != 0) {
            if (errno != ENOENT) {
                *err = errno;
                return false;
            }
            d->path = cur; /* a new file, or the missing target of a link */
            return true;
        }
        if (!S_ISLNK(ls.st_mode)) {
            if (S_ISDIR(ls.st_mode)) {
                *err = EISDIR;
                return false;
            }
            d->path = cur;
            d->exists = true;
            d->st = ls;
            d->inPlace = !S_ISREG(ls.st_mode);
            return true;
        }
        if (IsProcPath(cur)) {
            d->path = path;
            d->inPlace = true;
            d->exists = stat(path.c_str(), &d->st) == 0;
            return true;
        }
        if (hops == 40) {
            *err = ELOOP;
            return false;
        }
        char buf[4096];
        const ssize_t n = readlink(cur.c_str(), buf, sizeof buf);
        if (n < 0 || static_cast<size_t>(n) == sizeof buf) {
            *err = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        const std::string next(buf, static_cast<size_t>(n));
        cur = !next.empty() && next[0] == '/' ? next : DirName(cur) + "/" + next;
    }
}

/* A pipe, a device or a descriptor's file: opened and written as it is.  A
** regular file reached through /proc is appended to, as the descriptor's
** owner would write it. */
bool WriteInPlace(const Destination& d, const std::string& text, int* err) {
    int flags = O_WRONLY | O_NOCTTY;
    if (d.exists && S_ISREG(d.st.st_mode)) flags |= O_APPEND;
    const int fd = open(d.path.c_str(), flags);
    if (fd < 0) {
        *err = errno;
        return false;
    }
    bool ok = WriteAll(fd, text);
    int e = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (!ok) *err = e;
    return ok;
}

/* The temporary file of the write under way, removed by the handler of a
** signal that ends the tool (the tool is single-threaded; the path is set
** and cleared with those signals blocked). */
char g_tempPath[4096];
volatile sig_atomic_t g_tempSet = 0;
const int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RemoveTempAndDie(int sig) {
    if (g_tempSet) unlink(g_tempPath);
    signal(sig, SIG_DFL);
    raise(sig);
}

/* While it lives, the signals that end the tool remove the temporary file
** first, and a write past the file-size limit fails with EFBIG instead of
** killing the tool (SIGXFSZ ignored). */
class TempFileGuard {
public:
    TempFileGuard() {
        sigemptyset(&set_);
        for (int sig : kEndSignals) sigaddset(&set_, sig);
        struct sigaction act = {};
        act.sa_handler = RemoveTempAndDie;
        act.sa_mask = set_;
        for (size_t i = 0; i < 3; i++) sigaction(kEndSignals[i], &act, &old_[i]);
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &oldXfsz_);
    }
    ~TempFileGuard() {
        Forget();
        for (size_t i = 0; i < 3; i++) sigaction(kEndSignals[i], &old_[i], nullptr);
        sigaction(SIGXFSZ, &oldXfsz_, nullptr);
    }
    /* Makes the temporary file from the pattern and registers it, with the
    ** signals held off in between. */
    int Make(char* pattern) {
        Block(true);
        const int fd = mkstemp(pattern);
        const int e = errno;
        if (fd >= 0 && std::strlen(pattern) < sizeof g_tempPath) {
            std::memcpy(g_tempPath, pattern, std::strlen(pattern) + 1);
            g_tempSet = 1;
        }
        Block(false);
        errno = e;
        return fd;
    }
    /* The file is renamed or removed: nothing left to remove. */
    void Forget() {
        Block(true);
        g_tempSet = 0;
        Block(false);
    }

private:
    void Block(bool on) { sigprocmask(on ? SIG_BLOCK : SIG_UNBLOCK, &set_, nullptr); }
    sigset_t set_;
    struct sigaction old_[3], oldXfsz_;
};

/* The temporary file beside the target, then rename(2) over it. */
bool ReplaceAtomically(const Destination& d, const std::string& text, int* err) {
    const std::string dir = DirName(d.path);
    const std::string pattern = dir + "/." + BaseName(d.path) + ".XXXXXX";
    std::vector<char> tmp(pattern.begin(), pattern.end());
    tmp.push_back('\0');
    TempFileGuard guard;
    const int fd = guard.Make(tmp.data());
    if (fd < 0) {
        *err = errno;
        return false;
    }
    mode_t mode;
    if (d.exists) {
        mode = d.st.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
    int e = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (ok && rename(tmp.data(), d.path.c_str()) != 0) {
        ok = false;
        e = errno;
    }
    if (!ok) unlink(tmp.data());
    guard.Forget();
    if (!ok) {
        *err = e;
        return false;
    }
    /* the new name is durable once the folder is synced; a folder that
    ** cannot be synced still holds the complete file */
    const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        (void)fsync(dfd);
        close(dfd);
    }
    return true;
}

} // namespace

bool WriteOutputFile(const std::string& path, const std::string& text, std::string* reason) {
    if (path.empty() || path == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return true;
    }
    Destination d;
    int err = 0;
    const bool ok = Resolve(path, &d, &err) &&
                    (d.inPlace ? WriteInPlace(d, text, &err) : ReplaceAtomically(d, text, &err));
    return ok || Fail(err, reason);
}

#else /* _WIN32 */

namespace {

std::string WindowsReason(DWORD code) {
    char buf[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, buf, sizeof buf, nullptr);
    while (n > 0 && (buf[n - 1] == '\n' || buf[n - 1] == '\r' || buf[n - 1] == '.')) n--;
    return n > 0 ? std::string(buf, n) : "Windows error " + std::to_string(code);
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const unsigned chunk =
            static_cast<unsigned>(std::min<size_t>(text.size() - done, 1u << 30));
        const int n = _write(fd, text.data() + done, chunk);
        if (n < 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

/* Windows has no mkstemp or symbolic links to keep here: a regular (or new)
** file is replaced by MoveFileEx of a complete temporary file beside it; a
** device or a pipe is written in place. */
bool WriteOutputFile(const std::string& path, const std::string& text, std::string* reason) {
    if (path.empty() || path == "-") {
        _setmode(_fileno(stdout), _O_BINARY);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return true;
    }
    struct _stat64 st;
    if (_stat64(path.c_str(), &st) == 0 && (st.st_mode & _S_IFDIR)) return Fail(EISDIR, reason);
    /* a device or a pipe (NUL, CON, \\.\pipe\...): written as it is */
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        if (GetFileType(h) != FILE_TYPE_DISK) {
            size_t done = 0;
            while (done < text.size()) {
                DWORD n = 0;
                const DWORD chunk =
                    static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 30));
                if (!WriteFile(h, text.data() + done, chunk, &n, nullptr)) {
                    *reason = WindowsReason(GetLastError());
                    CloseHandle(h);
                    return false;
                }
                done += n;
            }
            CloseHandle(h);
            return true;
        }
        CloseHandle(h);
    }
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string tmp = path + "." + std::to_string(GetCurrentProcessId()) + "." +
                                std::to_string(attempt) + ".tmp";
        const int fd =
            _open(tmp.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return Fail(errno, reason);
        }
        bool ok = WriteAll(fd, text) && _commit(fd) == 0;
        const int e = errno;
        _close(fd);
        if (!ok) {
            _unlink(tmp.c_str());
            return Fail(e, reason);
        }
        if (!MoveFileExA(tmp.c_str(), path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            *reason = WindowsReason(GetLastError());
            _unlink(tmp.c_str());
            return false;
        }
        return true;
    }
    return Fail(EEXIST, reason);
}

#endif

} // namespace zel
