/*
** image_fuzz.cpp - the engine and the Drv handlers on images that the
** fuzzer makes (support/image_codec.h) and whose structure the checker
** accepts; the rest of the input is calls (support/scenario.h).  Every
** directory key and every special Drv key is asked under the first call's
** settings, and each call as the input gives it.  An image whose structure
** the checker rejects is dropped from the corpus.
**
** An image that the checker accepts whole (the compiler's form too) must
** round-trip: its decompiled text compiles back to the same tables.
*/
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/support/image_codec.h"
#include "fuzz/support/same_tables.h"
#include "fuzz/support/scenario.h"
#include "tools/dsl/check.h"
#include "tools/dsl/dsl.h"

namespace {

/* The family that accepts a key, or false for a key no entry point takes. */
bool FamilyOf(uint16_t key, zel::Family* f) {
    for (int i = 0; i < 6; i++) {
        if (key >= zel::kFamilyRanges[i].first && key <= zel::kFamilyRanges[i].last) {
            *f = static_cast<zel::Family>(i);
            return true;
        }
    }
    return false;
}

void RoundTrip(const zel::ImageBuilder& tables) {
    const std::string text = zel::DecompileImage(tables.Image());
    zel::CompiledImage back;
    std::vector<zel::Diagnostic> diags;
    const char* what = nullptr;
    if (!zel::CompileDescription(text, "decompiled.zdl", &back, &diags))
        what = "decompiled text does not compile";
    else if (const char* table = zel::fuzz::FirstDifferentTable(tables, back.tables))
        what = table;
    if (what != nullptr && std::string(what) == "nodes")
        std::fprintf(stderr, "%s\n", zel::fuzz::NodeDifference(tables, back.tables).c_str());
    if (what != nullptr) {
        std::fprintf(stderr, "image finding: round trip: %s\n%s\n%s\n", what,
                     diags.empty() ? "" : zel::FormatDiagnostic(diags.front()).c_str(),
                     text.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zel;
    ImageBuilder tables;
    const size_t used = fuzz::DecodeImage(data, size, &tables);
    const DataBaseImage img = tables.Image();
    if (!CheckImageScoped(img, SHIPPED_MAX_DEPTH, MAX_EVALUATION_COST, nullptr, CHECK_STRUCTURE,
                          nullptr)
             .empty())
        return -1;

    fuzz::Reader in(data + used, size - used);
    std::vector<fuzz::Scenario> calls;
    do calls.push_back(fuzz::ReadScenario(in));
    while (!in.AtEnd() && calls.size() < 4);

    std::vector<uint16_t> keys(img.directoryKeys, img.directoryKeys + img.directoryCount);
    for (uint16_t k = 0x100C; k <= 0x101E; k++) keys.push_back(k);
    for (size_t i = 0; i < keys.size() && i < 96; i++) {
        fuzz::Scenario s = calls.front();
        s.key = keys[i];
        if (!FamilyOf(keys[i], &s.family)) continue;
        fuzz::RunScenario(&img, s);
    }
    for (const fuzz::Scenario& s : calls) fuzz::RunScenario(&img, s);

    if (CheckImage(img).empty()) RoundTrip(tables);
    return 0;
}
