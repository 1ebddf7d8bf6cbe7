// The differential sweep: every key of every family's range, under 32
// parameter sets with no printer and 4 of them with a printer named, asked of
// zeldb.dll and of the Linux library built from the same sources; the
// result codes, size words and bytes must be identical, and no DLL call may
// leave a block or a printer handle behind.
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/query.h"
#include "tests/pe/differential.h"
#include "tests/pe/standins.h"

namespace pe {
namespace {

struct ParameterSet {
    std::vector<int32_t> ints;
    std::vector<const char*> strings;
};

// Hand-made sets that reach the print-mode tree, the paper and media
// switches and the string switches, then sets drawn from pools of values
// the description uses and of extremes, by a fixed generator.
std::vector<ParameterSet> ParameterSets() {
    std::vector<ParameterSet> sets;
    sets.push_back({});
    sets.push_back({std::vector<int32_t>(41, 0), {}});
    ParameterSet printMode{std::vector<int32_t>(29, 0), {}};
    const std::pair<int, int32_t> settings[] = {{4, 1}, {9, 0},  {5, 1}, {8, 1},
                                                {6, 2}, {28, 9}, {7, 4}, {20, 1}};
    for (const auto& s : settings) printMode.ints[s.first] = s.second;
    sets.push_back(printMode);
    printMode.strings = {"SSR", "BK"};
    sets.push_back(printMode);

    static const int32_t kValues[] = {
        0,  1,  2,  3,   4,   5,   6,     7,     8,       9,  10, 11,        12,       17,
        18, 20, 28, 100, 205, 278, 21000, 29700, 0x10009, -1, -2, INT32_MIN, INT32_MAX};
    static const char* const kStrings[] = {nullptr, "", "SSR", "BK", "C", "NoInk", "Idle", "x"};
    static const uint32_t kCounts[] = {1, 5, 10, 29, 31, 41};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    while (sets.size() < 32) {
        ParameterSet s;
        s.ints.resize(kCounts[next(6)]);
        for (int32_t& v : s.ints) v = kValues[next(sizeof kValues / sizeof kValues[0])];
        s.strings.resize(next(4));
        for (const char*& t : s.strings) t = kStrings[next(8)];
        sets.push_back(s);
    }
    return sets;
}

const Dll& TheDll() {
    static Dll dll;
    static bool loaded = false;
    if (!loaded) {
        std::string error;
        if (!LoadDll(BuiltDll("zeldb.dll"), RequestedPlacement(), &dll, &error)) {
            fprintf(stderr, "zeldb.dll: %s\n", error.c_str());
            abort();
        }
        loaded = true;
    }
    return dll;
}

// A printer named costs two reads of the printer store per call (the DLL's
// and the Linux library's), so it is named under every eighth set only.
const size_t kNamedEvery = 8, kNamedFirst = 3;

struct Sweep : ::testing::TestWithParam<int> {
    void SetUp() override { UseSweepPrinterStore(); }
};

TEST_P(Sweep, DllAndLinuxLibraryAnswerAlike) {
    const int family = GetParam();
    const std::vector<ParameterSet> sets = ParameterSets();
    std::vector<std::string> faults;
    long calls = 0;
    for (uint32_t key = zel::kFamilyRanges[family].first; key <= zel::kFamilyRanges[family].last;
         key++) {
        for (size_t i = 0; i < sets.size(); i++) {
            const ParameterSet& s = sets[i];
            for (const char16_t* printer : {static_cast<const char16_t*>(nullptr), kSweepPrinter}) {
                if (printer != nullptr && i % kNamedEvery != kNamedFirst) continue;
                DataBaseQuery q = {};
                q.cIntParams = static_cast<DWORD>(s.ints.size());
                q.pIntParams = s.ints.empty() ? nullptr : s.ints.data();
                q.cStringParams = static_cast<DWORD>(s.strings.size());
                q.ppStringParams = s.strings.empty() ? nullptr : s.strings.data();
                q.pPrinterName = printer;
                CompareQuery(TheDll(), family, key, q, &faults, &calls);
            }
        }
    }
    std::string shown;
    for (size_t i = 0; i < faults.size() && i < 20; i++) shown += "\n  " + faults[i];
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults:" << shown;
    printf("%ld calls to each library; stand-in calls: %s\n", calls,
           DescribeStandinCounts().c_str());
    RecordProperty("calls", static_cast<int>(calls));
}

// Only the low 16 bits of the key count, in the DLL as in the library:
// every key of the range with its high half set, under the print-mode set.
TEST_P(Sweep, HighHalfOfTheKeyIsIgnoredAlike) {
    const int family = GetParam();
    const ParameterSet s = ParameterSets()[3];
    DataBaseQuery q = {};
    q.cIntParams = static_cast<DWORD>(s.ints.size());
    q.pIntParams = s.ints.data();
    q.cStringParams = static_cast<DWORD>(s.strings.size());
    q.ppStringParams = s.strings.data();
    std::vector<std::string> faults;
    long calls = 0;
    for (uint32_t key = zel::kFamilyRanges[family].first; key <= zel::kFamilyRanges[family].last;
         key++)
        for (uint32_t high : {0x00010000u, 0xFFFF0000u})
            CompareQuery(TheDll(), family, high | key, q, &faults, &calls);
    EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults[0];
}

std::string FamilyName(const ::testing::TestParamInfo<int>& info) {
    static const char* const kNames[6] = {"Root", "Drv", "LM", "Mnt", "PA", "SM"};
    return kNames[info.param];
}

INSTANTIATE_TEST_SUITE_P(Families, Sweep, ::testing::Range(0, 6), FamilyName);

} // namespace
} // namespace pe
