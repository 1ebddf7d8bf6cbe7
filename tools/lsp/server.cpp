/*
** server.cpp - the server's protocol: its lifecycle, the documents the
** client opens and changes, and the requests, each answered once (see
** server.h).
*/
#include "tools/lsp/server.h"

#include "tools/common/echo.h"
#include "tools/lsp/features.h"

namespace zel::lsp {

namespace {

// A Reply counts as an error only through a nonzero code, which Respond tests; every RPC_ code
// used here is negative, so none is taken for a result.
Server::Reply Error(int code, const std::string& message) {
    Server::Reply r;
    r.code = code;
    r.message = message;
    return r;
}

// The code stays 0, so Respond sends this value under "result" whatever it is, null included.
Server::Reply Result(Json j) {
    Server::Reply r;
    r.result = std::move(j);
    return r;
}

/* Whether the client offers UTF-8 positions. */
bool OffersUtf8(const Json& params) {
    // Each level (capabilities, general, positionEncodings) may be missing or of another type; any
    // such gap yields false, and Initialize then chooses UTF-16.
    const Json* general = GetMember(params, "capabilities");
    general = general ? GetMember(*general, "general") : nullptr;
    const Json* encodings = general ? GetMember(*general, "positionEncodings") : nullptr;
    if (!encodings || !encodings->is_array()) return false;
    for (const Json& e : *encodings)
        if (e.is_string() && e.get<std::string>() == "utf-8") return true;
    return false;
}

// Sync kind 1 asks for whole texts on each change, which Notify relies on when it takes the last
// change as the document; "@" triggers completion because a reference word starts with it.
Json Capabilities(Encoding e) {
    return {{"positionEncoding", e == ENCODING_UTF8 ? "utf-8" : "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", 1}, {"save", true}}},
            {"hoverProvider", true},
            {"definitionProvider", true},
            {"referencesProvider", true},
            {"renameProvider", true},
            {"documentSymbolProvider", true},
            {"workspaceSymbolProvider", true},
            {"documentLinkProvider", {{"resolveProvider", false}}},
            {"completionProvider", {{"triggerCharacters", Json::array({"@"})}}},
            {"documentFormattingProvider", true},
            {"codeActionProvider", true}};
}

} // namespace

void Server::Send(const Json& message) {
    // The replace handler substitutes invalid UTF-8 in strings instead of throwing, so text with
    // bad bytes does not make the dump fail.
    send_(message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void Server::Respond(const Json& id, const Reply& reply) {
    Json m = {{"jsonrpc", "2.0"}, {"id", id}};
    if (reply.code != 0)
        m["error"] = {{"code", reply.code}, {"message", reply.message}};
    else
        m["result"] = reply.result;
    Send(m);
}

void Server::BadMessage(const std::string& why) { Respond(nullptr, Error(RPC_PARSE_ERROR, why)); }

void Server::Handle(const std::string& body) {
    const Json m = Json::parse(body, nullptr, false);
    if (m.is_discarded()) return BadMessage("the message is not JSON");
    const Json* id = GetMember(m, "id");
    const bool validId = id && (id->is_string() || id->is_number_integer());
    const Json* method = GetMember(m, "method");
    if (!m.is_object() || !method || !method->is_string() || (id && !validId)) {
        /* an answer to a request of ours (we send none) is passed over */
        if (m.is_object() && validId && !method && (m.contains("result") || m.contains("error")))
            return;
        // An invalid message with a usable id is answered against that id, otherwise against null;
        // e.g. {"id":1} alone gets RPC_INVALID_REQUEST with id 1.
        return Respond(validId ? *id : Json(nullptr),
                       Error(RPC_INVALID_REQUEST, "not a JSON-RPC request or notification"));
    }
    const Json* params = GetMember(m, "params");
    static const Json kNoParams = Json::object();
    Dispatch(method->get<std::string>(), params ? *params : kNoParams, validId ? id : nullptr);
}

void Server::Dispatch(const std::string& method, const Json& params, const Json* id) {
    // exit is taken in any state, even before initialize and with or without an id, and is never
    // answered; ExitStatus gives 0 only if shutdown came first.
    if (method == "exit") {
        exited_ = true;
        return;
    }
    if (!id) {
        if (initialized_ && !shutdown_) Notify(method, params);
        return;
    }
    // The shutdown branch leaves r as constructed, so shutdown is answered with a null result.
    Reply r;
    // The order of tests sets precedence: a second initialize is refused even after shutdown, and
    // any other request before initialize gets RPC_NOT_INITIALIZED.
    if (method == "initialize")
        r = initialized_ ? Error(RPC_INVALID_REQUEST, "initialize was asked already")
                         : Initialize(params);
    else if (!initialized_)
        r = Error(RPC_NOT_INITIALIZED, "the server is not initialized");
    else if (shutdown_)
        r = Error(RPC_INVALID_REQUEST, "the server is shut down");
    else if (method == "shutdown")
        shutdown_ = true;
    else
        r = Request(method, params);
    Respond(*id, r);
}

Server::Reply Server::Initialize(const Json& params) {
    initialized_ = true;
    encoding_ = OffersUtf8(params) ? ENCODING_UTF8 : ENCODING_UTF16;
    return Result({{"capabilities", Capabilities(encoding_)}, {"serverInfo", {{"name", "zeldb"}}}});
}

void Server::Notify(const std::string& method, const Json& params) {
    const Json* doc = GetMember(params, "textDocument");
    const std::string path = doc ? PathOfUri(GetString(*doc, "uri")) : std::string();
    // A didOpen without a string text opens nothing but still falls through to mark a check
    // pending.
    if (method == "textDocument/didOpen" && !path.empty()) {
        const Json* text = GetMember(*doc, "text");
        if (text && text->is_string()) workspace_.Open(path, text->get<std::string>());
    } else if (method == "textDocument/didChange" && !path.empty() && workspace_.IsOpen(path)) {
        /* whole texts (the sync we offer): the last change is the text */
        const Json* changes = GetMember(params, "contentChanges");
        if (!changes || !changes->is_array() || changes->empty()) return;
        const Json* text = GetMember(changes->back(), "text");
        // A change with a range is an incremental edit, which the whole-text sync offered never
        // asks for; it is dropped rather than taken as the full text.
        if (!text || !text->is_string() || GetMember(changes->back(), "range")) return;
        workspace_.Open(path, text->get<std::string>());
    } else if (method == "textDocument/didClose" && !path.empty()) {
        workspace_.Close(path);
    } else if (method != "textDocument/didSave" && method != "workspace/didChangeWatchedFiles") {
        return; /* initialized, $/ notifications and the rest change nothing */
    }
    // Only these notifications set dirty_; the compile waits until Check is called after a pause
    // or until a request needs it through PlaceOf.
    dirty_ = true;
}

void Server::Check() {
    dirty_ = false;
    workspace_.Check();
    Publish();
}

void Server::Publish() {
    // Diffing against published_ sends only files whose diagnostics changed: a file going from two
    // errors to none gets one empty list, then nothing more.
    std::map<std::string, Json> now = DiagnosticsByFile(workspace_, encoding_);
    /* a file that no compile reads any more loses its diagnostics */
    for (const auto& old : published_)
        if (!now.count(old.first) && !old.second.empty()) now[old.first] = Json::array();
    for (const auto& file : now) {
        auto was = published_.find(file.first);
        // A file with no earlier entry is sent only when it has diagnostics, so a clean file's
        // first compile sends nothing.
        if (was != published_.end() ? was->second == file.second : file.second.empty()) continue;
        Send({{"jsonrpc", "2.0"},
              {"method", "textDocument/publishDiagnostics"},
              {"params", {{"uri", UriOfPath(file.first)}, {"diagnostics", file.second}}}});
    }
    // now keeps the empty lists just sent for files no compile reads, so such a file leaves
    // published_ only at the following check, when its old list is already empty.
    published_ = std::move(now);
}

bool Server::PlaceOf(const Json& params, Place* p) {
    if (dirty_ || workspace_.DiskChanged()) Check(); /* never an answer from an older text */
    const Json* doc = GetMember(params, "textDocument");
    p->path = doc ? PathOfUri(GetString(*doc, "uri")) : std::string();
    p->text = p->path.empty() ? nullptr : workspace_.TextOf(p->path);
    if (!p->text) return false;
    p->analysis = workspace_.AnalysisOf(p->path);
    p->words = ScanWords(*p->text);
    const Json* pos = GetMember(params, "position");
    if (pos) {
        const long long line = GetIndex(*pos, "line"), character = GetIndex(*pos, "character");
        // A position with a missing or negative line or character fails the whole lookup, which
        // Request turns into RPC_INVALID_PARAMS.
        if (line < 0 || character < 0) return false;
        // ByteOf clamps: a line past the last maps to the text's end, a character past a line's
        // end to that end.
        p->byte = TextLines(*p->text).ByteOf(static_cast<size_t>(line),
                                             static_cast<size_t>(character), encoding_);
        p->word = WordAt(p->words, p->byte);
    }
    return true;
}

Server::Reply Server::Request(const std::string& method, const Json& params) {
    if (method == "workspace/symbol") {
        if (dirty_ || workspace_.DiskChanged()) Check();
        return Result(WorkspaceSymbols(workspace_, GetString(params, "query"), encoding_));
    }
    Place p;
    if (!PlaceOf(params, &p)) {
        // Only the prefix decides the error: an unknown method outside textDocument/ without a
        // document gets RPC_METHOD_NOT_FOUND, while an unknown textDocument/ method on an open
        // document reaches the last line.
        const bool known = method.compare(0, 13, "textDocument/") == 0;
        return known ? Error(RPC_INVALID_PARAMS, "no such document or position")
                     : Error(RPC_METHOD_NOT_FOUND, "no method " + EchoText(method));
    }
    if (method == "textDocument/hover") return Result(Hover(p, encoding_));
    if (method == "textDocument/definition") return Result(Definition(p, encoding_));
    if (method == "textDocument/references") {
        const Json* context = GetMember(params, "context");
        const Json* with = context ? GetMember(*context, "includeDeclaration") : nullptr;
        // includeDeclaration counts as true when context or the flag is missing or not a boolean.
        return Result(References(p, encoding_, !with || !with->is_boolean() || with->get<bool>()));
    }
    if (method == "textDocument/rename") {
        std::string error;
        Json edit = Rename(p, GetString(params, "newName"), encoding_, &error);
        return error.empty() ? Result(edit) : Error(RPC_REQUEST_FAILED, error);
    }
    if (method == "textDocument/documentSymbol") return Result(DocumentSymbols(p, encoding_));
    if (method == "textDocument/documentLink") return Result(DocumentLinks(p, encoding_));
    if (method == "textDocument/completion") return Result(Completion(p));
    if (method == "textDocument/formatting") return Result(Formatting(p.path, *p.text, encoding_));
    if (method == "textDocument/codeAction") {
        const Json* context = GetMember(params, "context");
        const Json* diags = context ? GetMember(*context, "diagnostics") : nullptr;
        return Result(CodeActions(UriOfPath(p.path), diags ? *diags : Json::array()));
    }
    return Error(RPC_METHOD_NOT_FOUND, "no method " + EchoText(method));
}

} // namespace zel::lsp
