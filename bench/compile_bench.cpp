// Compile time of the description compiler on generated descriptions: wide
// ones (roots of many cases, 609 x 250 is about 50 MB) and ones with many
// named nodes (each used again elsewhere).  The text is generated once,
// outside the timing; each iteration compiles and checks it whole.
// Peak memory is measured on zeldbc itself, with the same texts written by
// gen_description:
//   gen_description wide 609 250 > wide.zdl && /usr/bin/time -v zeldbc check wide.zdl
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "description_gen.h"
#include "tools/dsl/dsl.h"

namespace {

void Compile(benchmark::State& state, const std::string& text) {
    size_t nodes = 0;
    for (auto _ : state) {
        zel::CompiledImage out;
        std::vector<zel::Diagnostic> diags;
        if (!zel::CompileDescription(text, "generated.zdl", &out, &diags)) {
            state.SkipWithError(diags.empty() ? "compile failed"
                                              : zel::FormatDiagnostic(diags[0]).c_str());
            return;
        }
        nodes = out.tables.nodes.size();
        benchmark::DoNotOptimize(nodes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(text.size()));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["nodes"] = static_cast<double>(nodes);
}

void Wide(benchmark::State& state) {
    Compile(state, zel::bench::WideDescription(static_cast<int>(state.range(0)),
                                               static_cast<int>(state.range(1))));
}

void Named(benchmark::State& state) {
    Compile(state, zel::bench::NamedDescription(static_cast<int>(state.range(0))));
}

} // namespace

BENCHMARK(Wide)->Args({609, 25})->Args({609, 250})->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Named)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
