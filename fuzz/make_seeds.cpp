/*
** make_seeds.cpp - writes the seed inputs that are built rather than typed:
** calls on the shipped image for the exports target, and compiled fixture
** descriptions with calls behind them for the image target.
**
**     fuzz_make_seeds SOURCE_DIR
**
** rewrites SOURCE_DIR/fuzz/corpus/exports/gen-* and .../image/gen-*.
**
**     fuzz_make_seeds --check SOURCE_DIR
**
** checks the image seeds instead: each is an image the compiler made, so
** the checker accepts it whole and it decompiles to a text that compiles
** back to the same tables (otherwise the image target would never take it
** round).
*/
#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/support/image_codec.h"
#include "fuzz/support/same_tables.h"
#include "fuzz/support/scenario.h"
#include "tools/dsl/dsl.h"

using namespace zel;
using namespace zel::fuzz;

namespace {

void Write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out) std::fprintf(stderr, "cannot write %s\n", path.c_str());
}

/* 29 integer parameters: paper 9 in i28 and the first print mode of the
** sample's parameter-set selector in i4, i9, i5, i8, i6. */
Scenario Call(Family family, uint32_t key, uint8_t flags, uint16_t cbBuf) {
    Scenario s;
    s.family = family;
    s.key = key;
    s.flags = flags;
    s.cbBuf = cbBuf;
    s.failK = 1;
    s.ints.assign(31, 0);
    s.ints[25] = 21000, s.ints[26] = 29700, s.ints[29] = 20000, s.ints[30] = 28000;
    s.ints[28] = 9;
    s.ints[4] = 1, s.ints[9] = 0, s.ints[5] = 1, s.ints[8] = 1, s.ints[6] = 2;
    s.ints[1] = 7;
    s.strings = {"SSR", "BK"};
    s.nullStrings = {false, false};
    s.values = {{"TovSLM_Status", {5, 0, 0, 0}}};
    s.country = "49";
    return s;
}

/* The problem of one image seed, or "" when it passes. */
std::string SeedProblem(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string bytes = ss.str();
    ImageBuilder tables;
    DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &tables);
    const std::vector<std::string> problems = CheckImage(tables.Image());
    if (!problems.empty()) return "the checker rejects it: " + problems.front();
    CompiledImage back;
    std::vector<Diagnostic> diags;
    if (!CompileDescription(DecompileImage(tables.Image()), "decompiled.zdl", &back, &diags))
        return "its decompiled text does not compile";
    if (const char* table = FirstDifferentTable(tables, back.tables))
        return std::string("the round trip changes the ") + table;
    return "";
}

int CheckSeeds(const std::string& root) {
    const std::string dir = root + "/fuzz/corpus/image";
    DIR* d = opendir(dir.c_str());
    if (!d) {
        std::fprintf(stderr, "cannot read %s\n", dir.c_str());
        return 1;
    }
    int seeds = 0, failed = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        ++seeds;
        const std::string problem = SeedProblem(dir + "/" + e->d_name);
        if (problem.empty()) continue;
        ++failed;
        std::fprintf(stderr, "%s: %s\n", e->d_name, problem.c_str());
    }
    closedir(d);
    std::printf("%d image seeds, %d failing\n", seeds, failed);
    return failed || seeds == 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) return CheckSeeds(argv[2]);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds [--check] SOURCE_DIR\n");
        return 2;
    }
    const std::string root = argv[1];

    /* The shipped image: a key of every family and every Drv route. */
    const struct {
        Family family;
        uint32_t key;
    } keys[] = {{FAMILY_ROOT, 0x0002}, {FAMILY_ROOT, 0x0008}, {FAMILY_DRV, 0x1003},
                {FAMILY_DRV, 0x100D},  {FAMILY_DRV, 0x1011},  {FAMILY_DRV, 0x1016},
                {FAMILY_DRV, 0x1019},  {FAMILY_DRV, 0x101B},  {FAMILY_DRV, 0x101E},
                {FAMILY_LM, 0x2007},   {FAMILY_MNT, 0x300B},  {FAMILY_PA, 0x4001},
                {FAMILY_SM, 0x6011},   {FAMILY_ROOT, 0x5001}, {FAMILY_DRV, 0x1004},
                {FAMILY_DRV, 0x1032},  {FAMILY_DRV, 0x1033},  {FAMILY_DRV, 0x1018}};
    int n = 0;
    for (const auto& k : keys) {
        const std::string name = root + "/fuzz/corpus/exports/gen-" + std::to_string(n);
        Scenario missing = Call(k.family, k.key, SCENARIO_NAMED_PRINTER, 512);
        missing.moreFlags = n % 2 == 0 ? SCENARIO_NO_SIZE_WORD : SCENARIO_NO_RECORD;
        Write(name, WriteScenario(Call(k.family, k.key, SCENARIO_NO_BUFFER, 0)) +
                        WriteScenario(
                            Call(k.family, k.key, SCENARIO_NAMED_PRINTER | SCENARIO_COUNTRY, 512)) +
                        WriteScenario(Call(k.family, k.key, SCENARIO_FAIL_ALLOCATION, 512)) +
                        WriteScenario(missing));
        n++;
    }

    /* Every computed kind, also as a composite part. */
    {
        CompiledImage c;
        std::vector<Diagnostic> diags;
        const char* text = "const 0x1061 computed 1\nconst 0x1062 computed 2\n"
                           "const 0x1063 computed 3\nconst 0x1064 computed 4\n"
                           "const 0x1065 computed 5\nroot for 0x5008 = clock = 0x5008: computed 5\n"
                           "composite 0x1018 = @clock\n";
        if (CompileDescription(text, "computed.zdl", &c, &diags)) {
            std::string seed = EncodeImage(c.Image());
            for (uint32_t key = 0x1061; key <= 0x1065; key++)
                seed += WriteScenario(Call(FAMILY_DRV, key, 0, 128));
            Write(root + "/fuzz/corpus/image/gen-computed", seed);
        } else {
            std::fprintf(stderr, "the computed seed does not compile: %s\n",
                         FormatDiagnostic(diags.front()).c_str());
        }
    }

    /* Compiled fixtures, each with calls that reach its printer-data and
    ** locale switches. */
    const char* fixtures[] = {"tests/fixtures/dsl/sample.zdl", "tests/fixtures/cli/printer.zdl",
                              "tests/fixtures/cli/shapes.zdl", "tests/fixtures/cli/diff_a.zdl"};
    n = 0;
    for (const char* f : fixtures) {
        CompiledImage c;
        std::vector<Diagnostic> diags;
        if (!LoadDescriptionFile(root + "/" + f, &c, &diags)) {
            std::fprintf(stderr, "%s does not compile\n", f);
            continue;
        }
        const std::string image = EncodeImage(c.Image());
        const uint8_t flags = SCENARIO_CALLER_HANDLE | SCENARIO_COUNTRY;
        Write(root + "/fuzz/corpus/image/gen-" + std::to_string(n++),
              image + WriteScenario(Call(FAMILY_PA, 0x4001, flags, 64)) +
                  WriteScenario(Call(FAMILY_PA, 0x4002, flags, 64)));
        Write(root + "/fuzz/corpus/image/gen-" + std::to_string(n++),
              image + WriteScenario(Call(FAMILY_DRV, 0x1003, SCENARIO_NO_BUFFER, 0)));
    }
    return 0;
}
