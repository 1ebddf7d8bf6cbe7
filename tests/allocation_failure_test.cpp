// Allocation failures: for every Drv route and both selectors, the k-th
// allocation of a call fails, for every k up to the number the call takes.
// Each such call answers DBR_FAILED, releases every block, closes the printer
// it opened, and leaves the size word alone; so does the buffer, but for an
// option list, whose records are built in place and stay as far as they got.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/query.h"
#include "drv/drv.h"
#include "tests/support/platform_double.h"
#include "tools/dsl/dsl.h"

namespace zel {
namespace {

// Printer data (value 302) and the country code in every place that
// allocates: an ordinary Drv key, the items of two option lists (one with a
// membership list), the parts of a composite; the parameter-set record
// takes no block at all.
const char kFixture[] = R"(
root for 0x0008 = switch i0 { case 302: 0x0008: text "TovSLM_Status" }
root for 0x1040 = switch printer 302 { case 5: 0x1040: int8 5  default: 0x1040: int8 -1 }
root for 0x1041 = switch locale 0x500F { case 49: 0x1041: text "de"  default: 0x1041: text "xx" }
root for 0x4001 = switch printer 302 { case 5: 0x4001: 1  default: 0x4001: 2 }
options 4 { 1: 15002, 2: 15001, 3: 15003 }
root for 0x500C = switch printer 302 { case 5: 0x500C: 11  default: 0x500C: 12 }
root for 0x500B = switch locale 0x500F { case 49: 0x500B: 20001  default: 0x500B: 20002 }
const 0x5003 2, 1
options 28 { 11: 15762, 9: 15760, 256: 15744 }
const 0x1010 11, 9, 256
const 0x1011 11, 9, 256
root for 0x500E = switch locale 0x500F { case 49: 0x500E: 1  default: 0x500E: 0 }
def status = switch printer 302 { case 5: 0x5008: bytes <1B 40>  default: 0x5008: bytes <00> }
def country = switch locale 0x500F { case 49: 0x5008: bytes <44 45>  default: 0x5008: bytes <3F> }
root = { @status @country }
composite 0x1019 = @status, @country
paramset selector (1, 0, 1, 1, 2) -> (0, 0, 0, 0)
paramset a <00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
            00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00>
paramset b <00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
            00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00>
paramset c <00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00>
paramset d <00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
            00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00>
)";

const char16_t kOffice[] = u"Office";

struct AllocationFailure : DoubleCase {
    CompiledImage compiled;
    DataBaseImage img{};
    std::vector<int32_t> ints = std::vector<int32_t>(29, 0);
    DataBaseQuery q{};

    void SetUp() override {
        DoubleCase::SetUp();
        std::vector<Diagnostic> diags;
        ASSERT_TRUE(CompileDescription(kFixture, "alloc.zdl", &compiled, &diags))
            << (diags.empty() ? "" : FormatDiagnostic(diags.front()));
        img = compiled.Image();
        ints[4] = 1, ints[5] = 1, ints[8] = 1, ints[6] = 2, ints[28] = 9;
        q.cIntParams = static_cast<DWORD>(ints.size());
        q.pIntParams = ints.data();
        q.pPrinterName = AsWide(kOffice);
    }
    // The platform as every call finds it: the printer with its value, and
    // a country code.
    void Platform() {
        DoubleReset();
        DoubleAddPrinter(kOffice);
        DoubleSetPrinterDword(kOffice, "TovSLM_Status", 5);
        DoubleSetCountryCode("49");
    }
};

TEST_F(AllocationFailure, EveryFailedAllocationAnswersFailedAndReleasesEverything) {
    const struct {
        Family family;
        uint16_t key;
        int minAllocations; // what a successful call takes at least
    } cases[] = {
        {FAMILY_DRV, 0x1040, 2}, // ordinary: derived record and value name
        {FAMILY_DRV, 0x1041, 1}, // ordinary: the country code's text
        {FAMILY_PA, 0x4001, 2},  // another family, printer data
        {FAMILY_DRV, 0x100D, 7}, // option list: derived record, per item printer data and locale
        {FAMILY_DRV, 0x1011, 5}, // option list: per item locale, membership scratch
        {FAMILY_DRV, 0x1019, 4}, // composite: slots, printer data and locale parts
        {FAMILY_DRV, 0x101E, 0}, // parameter set: no block
    };
    for (const auto& c : cases) {
        for (bool sized : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << std::hex << c.key << (sized ? " sized" : " no buffer"));
            std::vector<uint8_t> buf(512, 0xAB);
            Platform();
            DWORD need = 0;
            const int32_t ok = AccessDataBase(&img, c.family, c.key, &q, sized ? 512 : 0,
                                              sized ? buf.data() : nullptr, &need);
            EXPECT_EQ(sized ? DBR_OK : DBR_MORE_DATA, ok);
            const int count = DoubleCount().allocations;
            if (sized) {
                EXPECT_GE(count, c.minAllocations);
            }
            const size_t listEnd = FindOptionListRow(c.key) != nullptr ? 20 * 3 : 0;

            for (int k = 1; k <= count; k++) {
                SCOPED_TRACE(testing::Message() << "allocation " << k << " of " << count);
                Platform();
                DoubleFailAllocation(k);
                std::vector<uint8_t> out(512, 0xAB);
                DWORD size = 0x5A5A5A5A;
                EXPECT_EQ(DBR_FAILED, AccessDataBase(&img, c.family, c.key, &q, sized ? 512 : 0,
                                                     sized ? out.data() : nullptr, &size));
                EXPECT_EQ(1, DoubleCount().failedAllocations);
                EXPECT_EQ(0, DoubleLiveBlocks());
                EXPECT_EQ(0, DoubleOpenHandles());
                EXPECT_EQ(0x5A5A5A5Au, size);
                EXPECT_EQ(std::vector<uint8_t>(out.begin() + static_cast<long>(listEnd), out.end()),
                          std::vector<uint8_t>(512 - listEnd, 0xAB));
            }
        }
    }
}

} // namespace
} // namespace zel
