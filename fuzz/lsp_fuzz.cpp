/*
** lsp_fuzz.cpp - the language server on any bytes from its client.  The
** input is the stream itself: headers, bodies, half messages.  Whatever it
** holds, no crash and no hang, and everything the server writes is a framed
** JSON-RPC message whose body is JSON.  Inputs whose first byte is '{' are
** also taken as one body after an initialize and an open document, so that
** the requests reach the features with a description to work on.
*/
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/lsp/protocol.h"
#include "tools/lsp/run.h"
#include "tools/lsp/server.h"
#include "tools/lsp/transport.h"

namespace {

[[noreturn]] void Finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "lsp finding: %s\n%s\n", what, detail.c_str());
    std::abort();
}

void CheckFramed(const std::string& framed) {
    const size_t end = framed.find("\r\n\r\n");
    if (framed.compare(0, 16, "Content-Length: ") != 0 || end == std::string::npos)
        Finding("an answer without its header", framed.substr(0, 200));
    const std::string body = framed.substr(end + 4);
    if (std::to_string(body.size()) != framed.substr(16, end - 16))
        Finding("a Content-Length that is not the body's", framed.substr(0, 200));
    if (zel::lsp::Json::parse(body, nullptr, false).is_discarded())
        Finding("an answer that is not JSON", body.substr(0, 200));
}

const char kOpen[] =
    R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
    R"({"uri":"file:///fuzz/main.zdl","version":1,"text":"keyname paper_size = 0x1003\n)"
    R"(param paper_code = i28\ndef a4 = paper_size: 1, 2\nroot r for paper_size = )"
    R"(switch paper_code { case 1: @a4 case 2: @a5 }\n"}}})";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zel::lsp;
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    Serve(
        [&](char* buf, size_t n) {
            const size_t k = std::min(n, input.size() - at);
            input.copy(buf, k, at);
            at += k;
            return k;
        },
        CheckFramed, [](int) { return false; });
    if (input.empty() || input[0] != '{') return 0;
    Server server([](const std::string& body) { CheckFramed(Transport::Frame(body)); });
    server.Handle(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})");
    server.Handle(kOpen);
    server.Handle(input);
    if (server.CheckPending()) server.Check();
    return 0;
}
