// The language server's latency on the shipped description: a hover, a
// definition, and the full re-check after one keystroke (the text changed,
// every description compiled again, the diagnostics that changed
// published).  Each is one message handled as the server handles it, the
// answer framed; each should stay within 50 ms to feel instant.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "tools/lsp/protocol.h"
#include "tools/lsp/server.h"

namespace {

using zel::lsp::Json;

std::string Shipped() {
    std::ifstream in(std::string(ZELDB_SOURCE_DIR) + "/content/shipped.zdl", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string kUri = "file://" ZELDB_SOURCE_DIR "/content/shipped.zdl";

// A server with the shipped description open and checked.
struct Session {
    std::string text = Shipped();
    size_t answers = 0;
    zel::lsp::Server server{[this](const std::string&) { ++answers; }};
    Session() {
        Send({{"id", 1}, {"method", "initialize"}, {"params", Json::object()}});
        Send({{"method", "textDocument/didOpen"},
              {"params", {{"textDocument", {{"uri", kUri}, {"version", 1}, {"text", text}}}}}});
        server.Check();
    }
    void Send(Json m) {
        m["jsonrpc"] = "2.0";
        server.Handle(m.dump());
    }
    // line and character of the first place the text holds `what` at
    Json Position(const std::string& what, size_t offset = 0) const {
        const size_t at = text.find(what) + offset;
        const size_t line = static_cast<size_t>(std::count(text.begin(), text.begin() + at, '\n'));
        const size_t start = text.rfind('\n', at);
        return {{"line", line}, {"character", at - (start == std::string::npos ? 0 : start + 1)}};
    }
    Json At(const char* method, const Json& position) const {
        return {{"id", 2},
                {"method", method},
                {"params", {{"textDocument", {{"uri", kUri}}}, {"position", position}}}};
    }
};

void BM_HoverKey(benchmark::State& state) {
    Session s;
    const Json m = s.At("textDocument/hover", s.Position("paper_size: 21000, 29700", 2));
    for (auto _ : state) s.Send(m);
}
BENCHMARK(BM_HoverKey)->Unit(benchmark::kMillisecond);

void BM_HoverParameter(benchmark::State& state) {
    Session s;
    const Json m = s.At("textDocument/hover", s.Position("guarded paper_code", 10));
    for (auto _ : state) s.Send(m);
}
BENCHMARK(BM_HoverParameter)->Unit(benchmark::kMillisecond);

void BM_Definition(benchmark::State& state) {
    Session s;
    const Json m = s.At("textDocument/definition", s.Position("@cascade_l4", 3));
    for (auto _ : state) s.Send(m);
}
BENCHMARK(BM_Definition)->Unit(benchmark::kMillisecond);

// One character typed into a comment and taken out again, each followed by
// the check the pause in typing starts.
void BM_RecheckAfterKeystroke(benchmark::State& state) {
    Session s;
    int version = 2;
    const std::string typed = "# x\n" + s.text;
    for (auto _ : state) {
        const std::string& t = version % 2 ? s.text : typed;
        s.Send({{"method", "textDocument/didChange"},
                {"params",
                 {{"textDocument", {{"uri", kUri}, {"version", version++}}},
                  {"contentChanges", Json::array({{{"text", t}}})}}}});
        s.server.Check();
    }
}
BENCHMARK(BM_RecheckAfterKeystroke)->Unit(benchmark::kMillisecond);

} // namespace
