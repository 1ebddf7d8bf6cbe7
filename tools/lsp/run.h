/*
** run.h - the server's loop: messages read and handled one by one, and a
** check of the descriptions once the client pauses for DEBOUNCE_MS (or at
** once, where the input cannot be watched), so that typing is not held up
** by compiles that the next keystroke would make stale.
*/
#ifndef ZELDB_TOOLS_LSP_RUN_H
#define ZELDB_TOOLS_LSP_RUN_H

#include <functional>
#include <string>

#include "tools/lsp/transport.h"

namespace zel::lsp {

enum { DEBOUNCE_MS = 150 };
/* While the client is quiet, how often the files read from disk are looked
** at, so that a change there is checked and published unasked. */
enum { DISK_POLL_MS = 1000 };

/* Whether input arrives within ms milliseconds. */
typedef std::function<bool(int ms)> InputWaiter;
typedef std::function<void(const std::string& framed)> ByteSink;

/* Serves until exit or the end of the input; the exit status (0 after a
** shutdown and exit, 1 otherwise).  watchDisk: while no input comes, look
** at the files read from disk every DISK_POLL_MS. */
int Serve(ByteSource in, ByteSink out, InputWaiter waiter, bool watchDisk = false);

/* Serves on standard input and output. */
int ServeStdio();

} // namespace zel::lsp

#endif /* ZELDB_TOOLS_LSP_RUN_H */
