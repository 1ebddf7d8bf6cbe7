// The hooks are described once (engine/trace_hooks.def): the library's
// tracer, the tools' recording base and the table of hooks in
// docs/architecture.md all follow from the list, the table by this test.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/image.h"

namespace zel {
namespace {

struct HookText {
    const char* name;
    const char* names;
    const char* reports;
};

const HookText kHooks[] = {
#define TRACE_HOOK(name, types, names, reports) {#name, names, reports},
#include "engine/trace_hooks.def"
};

TEST(TraceHooks, TheArchitectureMapListsEveryHookAsTheListSaysIt) {
    std::ifstream in(std::string(ZELDB_SOURCE_DIR) + "/docs/architecture.md");
    std::ostringstream text;
    text << in.rdbuf();
    const std::string doc = text.str();
    for (const HookText& h : kHooks) {
        const std::string row =
            "| `" + std::string(h.name) + "(" + h.names + ")` | " + h.reports + " |";
        EXPECT_NE(std::string::npos, doc.find(row)) << "docs/architecture.md lacks:\n" << row;
    }
}

} // namespace
} // namespace zel
