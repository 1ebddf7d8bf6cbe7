/*
** file_io.h - how both tools write their output files; nothing else in the
** tools opens a file by name to write it (read_input.h reads).
**
** Writing: "-" (or "") is standard output, written through stdio so that
** the tool's last flush reports a failure.  A regular file is replaced
** atomically: the text goes to a temporary file that mkstemp makes in the
** same folder, which takes the old file's permission bits (a new file's are
** 0666 less the umask), is synced and then renamed over the target, so a
** reader sees the old text or the new, never a part.  A symbolic link is
** followed to its final target, which is replaced the same way, and the
** link itself is kept.  Anything else (a named pipe, a character device,
** /dev/stdout) is opened and written in place.  A failure leaves the target
** as it was and no temporary file behind: while the temporary file exists,
** SIGINT, SIGTERM and SIGHUP remove it before they end the tool, and
** SIGXFSZ is ignored, so that a write past the file-size limit fails with
** EFBIG like any other.
**
** Every failure comes back as the system's reason (strerror text); the
** caller names the path the user gave.
*/
#ifndef ZELDB_TOOLS_COMMON_FILE_IO_H
#define ZELDB_TOOLS_COMMON_FILE_IO_H

#include <string>

namespace zel {

/* text into the file (or standard output) as described above; false and
** *reason on failure. */
bool WriteOutputFile(const std::string& path, const std::string& text, std::string* reason);

} // namespace zel

#endif /* ZELDB_TOOLS_COMMON_FILE_IO_H */
