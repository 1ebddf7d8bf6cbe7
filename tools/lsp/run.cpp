/*
** run.cpp - the server's loop over a byte stream, and over standard input
** and output (see run.h).
*/
#include "tools/lsp/run.h"

#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <poll.h>
#include <unistd.h>
#endif

#include "tools/lsp/server.h"

namespace zel::lsp {

int Serve(ByteSource in, ByteSink out, InputWaiter waiter, bool watchDisk) {
    Transport transport(std::move(in));
    Server server([&out](const std::string& body) { out(Transport::Frame(body)); });
    while (!server.Exited()) {
        if (server.CheckPending() && !transport.Buffered() && !waiter(DEBOUNCE_MS)) server.Check();
        while (watchDisk && !transport.Buffered() && !waiter(DISK_POLL_MS))
            if (server.DiskChanged()) server.Check();
        std::string body, why;
        const ReadStatus status = transport.Read(&body, &why);
        if (status == READ_END) break;
        if (status == READ_BAD)
            server.BadMessage(why);
        else
            server.Handle(body);
    }
    return server.Exited() ? server.ExitStatus() : 1;
}

namespace {

size_t ReadStdin(char* buf, size_t n) {
#ifdef _WIN32
    const int got = _read(0, buf, static_cast<unsigned>(n));
#else
    ssize_t got;
    do {
        got = read(0, buf, n);
    } while (got < 0 && errno == EINTR);
#endif
    return got > 0 ? static_cast<size_t>(got) : 0;
}

bool StdinReady(int ms) {
#ifdef _WIN32
    (void)ms;
    return false; /* no waiting on a pipe here: check at once */
#else
    struct pollfd p = {0, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
#endif
}

/* Whether StdinReady can wait for input (elsewhere it says "none" at once). */
bool StdinWatched() {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}

void WriteStdout(const std::string& framed) {
    std::fwrite(framed.data(), 1, framed.size(), stdout);
    std::fflush(stdout);
}

} // namespace

int ServeStdio() {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return Serve(ReadStdin, WriteStdout, StdinReady, StdinWatched());
}

} // namespace zel::lsp
