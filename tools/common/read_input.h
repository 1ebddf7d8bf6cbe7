/*
** read_input.h - the one way in for every file the tools read: a
** description, the files it includes, --image, standard input.
**
** Only a regular file, or standard input ("-"), whatever it is, is read.
** A file is opened without blocking and without becoming the controlling
** terminal, so a named pipe, a device or a pseudo-file that has nothing to
** give never holds the tool up: a file that is not regular is refused as
** soon as it is opened (fstat of the open descriptor, so no rename between
** a test and the open can slip another file in).
**
** Every read is bounded.  A budget allows so many bytes per file and so
** many for all the files of one description together (INPUT_LIMIT each, 64
** MiB, unless raised); a file whose size passes what is left is refused
** before a byte is read (a sparse 1 GB file at once), and a read stops as
** soon as it passes it (a pseudo-file that says it is empty, /dev/zero on
** standard input).  A file read a second time (the same device and inode)
** costs nothing more.
**
** A file is known by its identity, its device and inode, so that every
** path to one file (a symbolic link, "..", an alias) names one file.
** Standard input that is not a regular file has no identity.
**
** Every failure is a reason in words; the caller names the file.
*/
#ifndef ZELDB_TOOLS_COMMON_READ_INPUT_H
#define ZELDB_TOOLS_COMMON_READ_INPUT_H

#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace zel {

enum : uint64_t { INPUT_LIMIT = 64ull << 20 };

/* A file itself: device and inode (known false: it has none). */
struct FileIdentity {
    uint64_t device = 0, inode = 0;
    bool known = false;
    /* "dev:inode", or "" when not known */
    std::string Text() const;
};

/* How much may still be read. */
struct InputBudget {
    uint64_t perFile = INPUT_LIMIT;
    uint64_t total = INPUT_LIMIT;
    uint64_t used = 0;
    std::set<std::pair<uint64_t, uint64_t>> counted; /* files already paid for */
    explicit InputBudget(uint64_t limit = INPUT_LIMIT) : perFile(limit), total(limit) {}
};

/* "64 MiB", "1.5 GiB", "300 bytes": a limit as a message gives it. */
std::string LimitText(uint64_t bytes);

/* A limit as the user writes it: a number of bytes, or one with the suffix
** K, M or G (KiB, MiB, GiB); false for anything else, 0 included. */
bool ParseLimit(const std::string& text, uint64_t* bytes);

/* Reads path ("-": standard input) into *text under the budget; *id, when
** given, receives the file's identity.  False and *reason (the system's,
** or why the file was refused) when it cannot. */
bool ReadInput(const std::string& path, InputBudget* budget, std::string* text, FileIdentity* id,
               std::string* reason);

} // namespace zel

#endif /* ZELDB_TOOLS_COMMON_READ_INPUT_H */
