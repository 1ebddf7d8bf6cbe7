/*
** server.h - the language server: JSON-RPC requests and notifications in,
** answers and published diagnostics out, one message at a time.
**
** The server keeps the protocol's order: nothing but initialize (and exit)
** before initialize; after shutdown only exit.  A message that is not
** JSON, not a request or of the wrong shape is answered with a JSON-RPC
** error where it has an id, and the server reads on; no text a client
** sends makes it stop.  Diagnostics are computed when the caller says the
** client has paused (Check) or when a request needs them, so a request is
** never answered from a compile older than the last change.
*/
#ifndef ZELDB_TOOLS_LSP_SERVER_H
#define ZELDB_TOOLS_LSP_SERVER_H

#include <functional>
#include <map>
#include <string>

#include "tools/lsp/protocol.h"
#include "tools/lsp/workspace.h"

namespace zel::lsp {

class Server {
public:
    typedef std::function<void(const std::string& body)> Sender;
    explicit Server(Sender send) : send_(std::move(send)) {}

    /* One message's body. */
    void Handle(const std::string& body);
    /* A message that could not be read (transport.h): an error with no id. */
    void BadMessage(const std::string& why);
    /* Whether a change waits to be checked, and the check: every
    ** description compiled again, the diagnostics that changed published. */
    bool CheckPending() const { return dirty_; }
    /* Whether a file read from disk changed there since the last check. */
    bool DiskChanged() const { return workspace_.DiskChanged(); }
    void Check();
    /* After exit: the process's status (0 when shutdown came first). */
    bool Exited() const { return exited_; }
    int ExitStatus() const { return shutdown_ ? 0 : 1; }

    /* What a request handler answers: a result, or an error. */
    struct Reply {
        Json result;
        int code = 0;
        std::string message;
    };

private:
    Sender send_;
    Workspace workspace_;
    Encoding encoding_ = ENCODING_UTF16;
    bool initialized_ = false, shutdown_ = false, exited_ = false, dirty_ = false;
    std::map<std::string, Json> published_; /* path -> the diagnostics last sent */

    void Send(const Json& message);
    void Respond(const Json& id, const Reply& reply);
    void Dispatch(const std::string& method, const Json& params, const Json* id);
    Reply Initialize(const Json& params);
    void Notify(const std::string& method, const Json& params);
    void Publish();
    /* The place a textDocument/position request names; false when the
    ** document is unknown. */
    bool PlaceOf(const Json& params, Place* place);
    Reply Request(const std::string& method, const Json& params);
};

} // namespace zel::lsp

#endif /* ZELDB_TOOLS_LSP_SERVER_H */
