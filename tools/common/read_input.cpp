/*
** read_input.cpp - reading a file or standard input under a budget (see
** read_input.h).
**
** Invariants: a descriptor this file opens is closed on every path; at
** most one read's worth (64 KiB) past the budget is ever held, and only
** until it shows that the file is too large; a regular file is read no
** further than the size it gave (a pseudo-file that says 0, a file that
** grows, is refused there); the budget is charged only for a whole file
** read, once per identity.
*/
#include "tools/common/read_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zel {

namespace {

#ifdef _WIN32
typedef int ReadCount;
/* _open refuses a folder with EACCES: name it a folder, as POSIX does. */
int OpenForReading(const char* path) {
    struct _stat64 st;
    if (_stat64(path, &st) == 0 && (st.st_mode & _S_IFMT) == _S_IFDIR) {
        errno = EISDIR;
        return -1;
    }
    return _open(path, _O_RDONLY | _O_BINARY);
}
ReadCount ReadSome(int fd, char* buf, size_t n) {
    return _read(fd, buf, static_cast<unsigned>(n > 1u << 30 ? 1u << 30 : n));
}
void CloseFile(int fd) { _close(fd); }
#else
typedef ssize_t ReadCount;
/* No blocking on a pipe or device at open or read, no controlling terminal. */
int OpenForReading(const char* path) {
    return open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}
ReadCount ReadSome(int fd, char* buf, size_t n) { return read(fd, buf, n); }
void CloseFile(int fd) { close(fd); }
#endif

bool Fail(const std::string& why, std::string* reason) {
    *reason = why;
    return false;
}

/* Why a file of `size` bytes (or more) is refused, or "" when it fits. */
std::string Refusal(uint64_t size, uint64_t left, const InputBudget& b) {
    if (size <= left) return std::string();
    if (size > b.perFile)
        return "larger than the limit of " + LimitText(b.perFile) +
               " for one file (--max-input raises it)";
    return "the files of this description together pass the limit of " + LimitText(b.total) +
           " (--max-input raises it)";
}

/* Reads fd to its end, at most left bytes (and for a regular file no more
** than its size); false and *reason past that or on a read error. */
bool ReadBounded(int fd, uint64_t left, const struct stat& st, bool standardInput,
                 const InputBudget& b, std::string* text, std::string* reason) {
    const bool sized = !standardInput && S_ISREG(st.st_mode);
    char buf[65536];
    for (;;) {
        const ReadCount n = ReadSome(fd, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return Fail("nothing to read without waiting: not a regular file", reason);
            return Fail(std::strerror(errno), reason);
        }
        text->append(buf, static_cast<size_t>(n));
        if (text->size() > left) return Fail(Refusal(text->size(), left, b), reason);
        if (sized && text->size() > static_cast<uint64_t>(st.st_size))
            return Fail("the file gives more than the size it states (a file being written, or "
                        "a pseudo-file)",
                        reason);
    }
}

} // namespace

std::string FileIdentity::Text() const {
    return known ? std::to_string(device) + ":" + std::to_string(inode) : std::string();
}

std::string LimitText(uint64_t bytes) {
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    int unit = -1;
    uint64_t whole = bytes;
    while (whole >= 1024 && unit < 3) {
        whole /= 1024;
        ++unit;
    }
    const uint64_t scale = 1ull << (10 * (unit + 1));
    const uint64_t tenths = (bytes % scale) * 10 / scale;
    return std::to_string(whole) + (tenths ? "." + std::to_string(tenths) : "") + " " +
           kUnits[unit];
}

bool ParseLimit(const std::string& text, uint64_t* bytes) {
    uint64_t n = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (n > (UINT64_MAX - 9) / 10) return false;
        n = n * 10 + static_cast<uint64_t>(text[i] - '0');
    }
    if (i == 0) return false;
    int shift = 0;
    if (i + 1 == text.size()) {
        const char unit = text[i];
        shift = unit == 'K' || unit == 'k'   ? 10
                : unit == 'M' || unit == 'm' ? 20
                : unit == 'G' || unit == 'g' ? 30
                                             : -1;
        if (shift < 0) return false;
    } else if (i != text.size()) {
        return false;
    }
    if (n == 0 || n > (UINT64_MAX >> shift)) return false;
    *bytes = n << shift;
    return true;
}

bool ReadInput(const std::string& path, InputBudget* budget, std::string* text, FileIdentity* id,
               std::string* reason) {
    text->clear();
    const bool standardInput = path == "-";
#ifdef _WIN32
    if (standardInput) _setmode(0, _O_BINARY);
#endif
    const int fd = standardInput ? 0 : OpenForReading(path.c_str());
    if (fd < 0) return Fail(std::strerror(errno), reason);
    struct stat st;
    FileIdentity self;
    std::string why;
    if (fstat(fd, &st) != 0) {
        why = std::strerror(errno);
    } else if (!standardInput && S_ISDIR(st.st_mode)) {
        why = std::strerror(EISDIR);
    } else if (!standardInput && !S_ISREG(st.st_mode)) {
        why = "not a regular file";
    } else if (S_ISREG(st.st_mode)) {
        self.device = static_cast<uint64_t>(st.st_dev);
        self.inode = static_cast<uint64_t>(st.st_ino);
        self.known = self.inode != 0; /* Windows gives none */
    }
    const bool paid = self.known && budget->counted.count({self.device, self.inode}) > 0;
    const uint64_t rest = budget->total > budget->used ? budget->total - budget->used : 0;
    const uint64_t left = paid || budget->perFile < rest ? budget->perFile : rest;
    if (why.empty() && S_ISREG(st.st_mode) && st.st_size > 0)
        why = Refusal(static_cast<uint64_t>(st.st_size), left, *budget);
    if (why.empty() && S_ISREG(st.st_mode) && st.st_size > 0)
        text->reserve(static_cast<size_t>(st.st_size));
    const bool ok = why.empty() && ReadBounded(fd, left, st, standardInput, *budget, text, &why);
    if (!standardInput) CloseFile(fd);
    if (!ok) {
        text->clear();
        text->shrink_to_fit();
        return Fail(why, reason);
    }
    if (!paid) budget->used += text->size();
    if (self.known) budget->counted.insert({self.device, self.inode});
    if (id) *id = self;
    return true;
}

} // namespace zel
