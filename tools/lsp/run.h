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

/* Whether input arrives within ms milliseconds. */
typedef std::function<bool(int ms)> InputWaiter;
typedef std::function<void(const std::string& framed)> ByteSink;

/* Serves until exit or the end of the input; the exit status (0 after a
** shutdown and exit, 1 otherwise). */
int Serve(ByteSource in, ByteSink out, InputWaiter waiter);

/* Serves on standard input and output. */
int ServeStdio();

} // namespace zel::lsp

#endif /* ZELDB_TOOLS_LSP_RUN_H */
