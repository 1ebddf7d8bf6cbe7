// Printer-data and locale selectors, directly and through switches of a
// fixture image (the shipped image holds neither kind of switch).
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/query.h"
#include "platform/country_code.h"
#include "tests/support/platform_double.h"
#include "tools/builder/image_builder.h"

namespace zel {
namespace {

const std::u16string kPrinter = u"Office Colour 3000";

// Key 0x0008 names printer-data values by integer parameter 0, as the
// shipped tree does: 302 and 303 are known, 312 is not, 304 leads to a
// leaf that is no text, and 305 to a printer-data switch inside the
// value-name tree itself.  Root keys 0x0100 to 0x0105 switch on printer
// data and the locale.
struct SelectorImage {
    ImageBuilder b;
    DataBaseImage img;
    SelectorImage() {
        b.Key(0x0008,
              b.Switch(
                  0, {
                         b.Case(302, b.Text(0x0008, "TovSLM_Status")),
                         b.Case(303, b.Text(0x0008, "TovSLM_SSR")),
                         b.Case(304, b.Int8(0x0008, {1})),
                         b.Case(305, b.PrinterDataSwitch(305, {b.Default(b.Text(0x0008, "Loop"))})),
                     }));
        b.Key(0x0100, b.PrinterDataSwitch(302, {
                                                   b.Case(5, b.Int8(0x0100, {55})),
                                                   b.Case(6, b.Int8(0x0100, {66})),
                                                   b.Default(b.Int8(0x0100, {99})),
                                               }));
        b.Key(0x0101, b.PrinterDataSwitch(302, {b.Case(5, b.Int8(0x0101, {55}))}));
        b.Key(0x0102, b.PrinterDataSwitch(312, {b.Default(b.Int8(0x0102, {99}))}));
        b.Key(0x0105, b.PrinterDataSwitch(302, {
                                                   b.Case(0x80, b.Int8(0x0105, {1})),
                                                   b.Case(0x8000, b.Int8(0x0105, {2})),
                                                   b.Default(b.Int8(0x0105, {0})),
                                               }));
        b.Key(0x0103, b.LocaleSwitch(0x500F, {
                                                 b.Case(49, b.Int8(0x0103, {49})),
                                                 b.Default(b.Int8(0x0103, {0})),
                                             }));
        b.Key(0x0104, b.LocaleSwitch(0x500E, {b.Default(b.Int8(0x0104, {0}))}));
        img = b.Image();
    }
};

struct Selectors : DoubleCase {
    SelectorImage fixture;
    const DataBaseImage* img = &fixture.img;
    HANDLE printer = nullptr;

    void SetUp() override {
        DoubleCase::SetUp();
        DoubleAddPrinter(kPrinter);
        printer = DoubleCallerHandle(kPrinter);
    }
    // Every scratch block is back once an operation has returned.
    void ExpectNothingHeld() {
        EXPECT_EQ(0, DoubleLiveBlocks());
        EXPECT_EQ(DoubleCount().allocations, DoubleCount().frees);
    }
    // A Root query through the entry sequence; returns the result and, on
    // success, the single 32-bit value.
    int32_t Root(uint16_t key, const DataBaseQuery& q, int32_t* pValue) {
        DWORD need = 0;
        return AccessDataBase(img, FAMILY_ROOT, key, &q, 4, pValue, &need);
    }
};

TEST_F(Selectors, PrinterValueIsReadUnderTheNameTheTreeGives) {
    DoubleSetPrinterDword(kPrinter, "TovSLM_Status", 5);
    const DataBaseQuery q = {printer, 0, 0, nullptr, 0, nullptr, nullptr};
    uint32_t value = 0xFFFFFFFF;
    EXPECT_EQ(DBR_OK, ReadPrinterDataSelector(img, 302, &q, &value));
    EXPECT_EQ(5u, value);
    ASSERT_EQ(1u, DoublePrinterDataReads().size());
    EXPECT_EQ(printer, DoublePrinterDataReads()[0].handle);
    EXPECT_EQ(2, DoubleCount().allocations); // the derived record and the name
    ExpectNothingHeld();

    // Nothing is cached: the next evaluation sees the printer's new value.
    DoubleSetPrinterDword(kPrinter, "TovSLM_Status", 6);
    int32_t answer = 0;
    EXPECT_EQ(DBR_OK, Root(0x0100, q, &answer));
    EXPECT_EQ(66, answer);
}

// The name goes out as one 16-bit unit per byte of the text, ending with the
// text's own NUL and nothing more: 11 units for "TovSLM_SSR".
TEST_F(Selectors, NameIsPassedAsUtf16WithItsTerminator) {
    const DataBaseQuery q = {printer, 0, 0, nullptr, 0, nullptr, nullptr};
    uint32_t value = 0;
    EXPECT_EQ(DBR_NOT_FOUND, ReadPrinterDataSelector(img, 303, &q, &value));
    ASSERT_EQ(1u, DoublePrinterDataReads().size());
    const std::u16string& name = DoublePrinterDataReads()[0].name;
    EXPECT_EQ(11u, name.size());
    EXPECT_EQ(std::u16string(u"TovSLM_SSR") + u'\0', name);
    ExpectNothingHeld();
}

// A stored value shorter than 4 bytes reads zero-extended; a longer one is
// not truncated but reported as no value.
TEST_F(Selectors, ShortValuesAreZeroExtendedAndLongOnesAreNoValue) {
    const DataBaseQuery q = {printer, 0, 0, nullptr, 0, nullptr, nullptr};
    const struct {
        std::vector<uint8_t> stored;
        int32_t rc;
        uint32_t value;
        int32_t switched; /* key 0x0105's answer: the case of 0x80, of 0x8000, else 0 */
    } cases[] = {
        {{0x05}, DBR_OK, 5, 0},
        {{0x80}, DBR_OK, 0x80, 1},
        {{0x34, 0x12}, DBR_OK, 0x1234, 0},
        {{0x00, 0x80}, DBR_OK, 0x8000, 2},
        {{0x01, 0x02, 0x03, 0x04}, DBR_OK, 0x04030201, 0},
        {{5, 0, 0, 0, 0, 0, 0, 0}, DBR_NOT_FOUND, 0xFFFFFFFF, 0},
    };
    for (const auto& c : cases) {
        DoubleSetPrinterValue(kPrinter, "TovSLM_Status", c.stored);
        uint32_t value = 0xFFFFFFFF;
        EXPECT_EQ(c.rc, ReadPrinterDataSelector(img, 302, &q, &value)) << c.stored.size();
        EXPECT_EQ(c.value, value) << c.stored.size();
        int32_t answer = -1;
        EXPECT_EQ(DBR_OK, Root(0x0105, q, &answer)) << c.stored.size();
        EXPECT_EQ(c.switched, answer & 0xFF) << c.stored.size();
    }
    ExpectNothingHeld();
}

// No value to switch on: the switch takes its final default, or answers
// DBR_NOT_FOUND without one.
TEST_F(Selectors, SwitchWithoutAValueTakesOnlyAFinalDefault) {
    DoubleSetPrinterValue(kPrinter, "TovSLM_Status", {5, 0, 0, 0, 0, 0, 0, 0});
    const DataBaseQuery q = {printer, 0, 0, nullptr, 0, nullptr, nullptr};
    int32_t answer = 0;
    EXPECT_EQ(DBR_OK, Root(0x0100, q, &answer));
    EXPECT_EQ(99, answer);
    EXPECT_EQ(DBR_NOT_FOUND, Root(0x0101, q, &answer));

    DoubleSetPrinterDword(kPrinter, "TovSLM_Status", 5);
    EXPECT_EQ(DBR_OK, Root(0x0101, q, &answer));
    EXPECT_EQ(55, answer);
    ExpectNothingHeld();
}

// The name is looked up before the printer is asked for: an unknown
// value-name number fails with or without a printer and without falling
// back to the default; a missing printer shows only once the name is known.
TEST_F(Selectors, UnknownNamesFailBeforeAMissingPrinterIsReported) {
    DoubleSetPrinterDword(kPrinter, "TovSLM_Status", 5);
    const DataBaseQuery withPrinter = {printer, 0, 0, nullptr, 0, nullptr, nullptr};
    const DataBaseQuery noPrinter = {nullptr, 0, 0, nullptr, 0, nullptr, nullptr};
    uint32_t value = 0;
    EXPECT_EQ(DBR_FAILED, ReadPrinterDataSelector(img, 312, &withPrinter, &value));
    EXPECT_EQ(DBR_FAILED, ReadPrinterDataSelector(img, 312, &noPrinter, &value));
    EXPECT_EQ(DBR_FAILED, ReadPrinterDataSelector(img, 312, nullptr, &value));
    EXPECT_EQ(DBR_NO_PRINTER, ReadPrinterDataSelector(img, 302, &noPrinter, &value));
    EXPECT_EQ(DBR_NO_PRINTER, ReadPrinterDataSelector(img, 302, nullptr, &value));
    EXPECT_EQ(0, DoubleCount().printerDataReads);

    int32_t answer = 0;
    EXPECT_EQ(DBR_FAILED, Root(0x0102, withPrinter, &answer));
    EXPECT_EQ(DBR_NO_PRINTER, Root(0x0100, noPrinter, &answer));
    ExpectNothingHeld();
}

// The printer that the entry sequence opens by name is the handle the
// selector reads, and it is closed again.
TEST_F(Selectors, PrinterOpenedByNameIsTheOneRead) {
    DoubleSetPrinterDword(kPrinter, "TovSLM_Status", 6);
    const DataBaseQuery q = {
        nullptr, 0, 0, nullptr, 0, nullptr, reinterpret_cast<const ZEL_WCHAR*>(kPrinter.c_str())};
    int32_t answer = 0;
    EXPECT_EQ(DBR_OK, Root(0x0100, q, &answer));
    EXPECT_EQ(66, answer);
    ASSERT_EQ(1u, DoublePrinterDataReads().size());
    EXPECT_NE(nullptr, DoubleLastOpened());
    EXPECT_EQ(DoubleLastOpened(), DoublePrinterDataReads()[0].handle);
    EXPECT_EQ(0, DoubleOpenHandles());
    ExpectNothingHeld();
}

// Faults of the image: each answers DBR_FAILED (DBR_NO_KEY for a missing
// name key) before the printer is asked, and holds nothing.
TEST_F(Selectors, MalformedImagesFail) {
    const DataBaseQuery q = {printer, 0, 0, nullptr, 0, nullptr, nullptr};
    struct Case {
        const char* what;
        std::function<void(ImageBuilder&)> shape;
        uint16_t name;
        int32_t rc;
    };
    const Case cases[] = {
        {"no key 0x0008", [](ImageBuilder& b) { b.directoryKeys[0] = 0x0009; }, 302, DBR_NO_KEY},
        {"no directory",
         [](ImageBuilder& b) {
             b.directoryKeys.clear();
             b.directoryNodes.clear();
         },
         302, DBR_FAILED},
        {"no node table", [](ImageBuilder& b) { b.nodes.clear(); }, 302, DBR_FAILED},
        {"root out of range", [](ImageBuilder& b) { b.directoryNodes[0] = 100000; }, 302,
         DBR_FAILED},
        {"name leaf not a text", [](ImageBuilder&) {}, 304, DBR_FAILED},
        {"text outside the pool", [](ImageBuilder& b) { b.bytePool.resize(5); }, 302, DBR_FAILED},
        {"text without its NUL",
         [](ImageBuilder& b) { b.bytePool[std::string("TovSLM_Status").size()] = 'X'; }, 302,
         DBR_FAILED},
        // A printer-data switch inside the value-name tree ends at once (its
        // record has no printer) instead of asking the tree again and again.
        {"switch inside the name tree", [](ImageBuilder&) {}, 305, DBR_FAILED},
    };
    for (const Case& c : cases) {
        SelectorImage broken;
        c.shape(broken.b);
        const DataBaseImage image = broken.b.Image();
        uint32_t value = 0;
        EXPECT_EQ(c.rc, ReadPrinterDataSelector(&image, c.name, &q, &value)) << c.what;
        EXPECT_EQ(0, DoubleCount().printerDataReads) << c.what;
        ExpectNothingHeld();
    }
}

TEST_F(Selectors, DwordReaderChecksItsArguments) {
    const Node notText = fixture.b.nodes[fixture.b.directoryNodes[0]]; // the name switch
    uint32_t value = 0;
    EXPECT_EQ(DBR_NOT_FOUND, ReadPrinterDataDword(img, nullptr, notText, &value));
    const Node name = MakeNode(NODE_TEXT, 0, 0x0008, 14); // "TovSLM_Status"
    EXPECT_EQ(DBR_FAILED, ReadPrinterDataDword(img, printer, name, nullptr));
    EXPECT_EQ(DBR_FAILED, ReadPrinterDataDword(img, printer, notText, &value));
    DoubleSetPrinterDword(kPrinter, "TovSLM_Status", 9);
    EXPECT_EQ(DBR_OK, ReadPrinterDataDword(img, printer, name, &value));
    EXPECT_EQ(9u, value);
    // A handle the spooler does not know is a spooler failure, not an error.
    EXPECT_EQ(DBR_NOT_FOUND,
              ReadPrinterDataDword(img, reinterpret_cast<HANDLE>(uintptr_t{16}), name, &value));
    ExpectNothingHeld();
}

TEST_F(Selectors, LocaleSwitchReadsTheCountryCode) {
    DoubleSetCountryCode("49");
    uint32_t value = 0;
    EXPECT_EQ(DBR_OK, ReadLocaleSelector(0x500F, &value));
    EXPECT_EQ(49u, value);
    EXPECT_EQ(2, DoubleCount().countryCodeCalls);
    const DataBaseQuery q = {};
    int32_t answer = 0;
    EXPECT_EQ(DBR_OK, Root(0x0103, q, &answer));
    EXPECT_EQ(49, answer);

    // Only the country selector exists, whatever the locale holds.
    const int calls = DoubleCount().countryCodeCalls;
    EXPECT_EQ(DBR_FAILED, ReadLocaleSelector(0x500E, &value));
    EXPECT_EQ(DBR_FAILED, Root(0x0104, q, &answer));
    EXPECT_EQ(DBR_FAILED, ReadLocaleSelector(0x500F, nullptr));
    EXPECT_EQ(calls, DoubleCount().countryCodeCalls);
    ExpectNothingHeld();
}

TEST_F(Selectors, CountryCodeTextIsReadAsDecimal) {
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {{"1", 1},
                 {"049", 49},
                 {"7x", 7},
                 {"", 0},
                 {"99999999999", 0x7FFFFFFF}}; // saturates, never overflows
    for (const auto& c : cases) {
        DoubleSetCountryCode(c.text);
        uint32_t value = 12345;
        EXPECT_EQ(DBR_OK, ReadLocaleSelector(0x500F, &value)) << c.text;
        EXPECT_EQ(c.value, value) << c.text;
    }
    ExpectNothingHeld();
}

TEST_F(Selectors, LocaleFailuresFail) {
    uint32_t value = 7;
    EXPECT_EQ(DBR_FAILED, ReadLocaleSelector(0x500F, &value)); // no country code at all
    EXPECT_EQ(0, DoubleCount().allocations);
    DoubleSetCountryCode("49");
    DoubleFailCountryCodeFill();
    EXPECT_EQ(DBR_FAILED, ReadLocaleSelector(0x500F, &value));
    EXPECT_EQ(7u, value);
    const DataBaseQuery q = {};
    int32_t answer = 0;
    EXPECT_EQ(DBR_FAILED, Root(0x0103, q, &answer)); // a locale switch has no fallback
    ExpectNothingHeld();
}

// Every allocation of every selector, made to fail in turn: DBR_FAILED, and
// every block taken before it is back.
TEST_F(Selectors, EachFailedAllocationFailsAndHoldsNothing) {
    DoubleSetPrinterDword(kPrinter, "TovSLM_Status", 5);
    DoubleSetCountryCode("49");
    const DataBaseQuery q = {printer, 0, 0, nullptr, 0, nullptr, nullptr};
    const Node name = MakeNode(NODE_TEXT, 0, 0x0008, 14);
    const struct {
        const char* what;
        std::function<int32_t()> run;
    } operations[] = {
        {"printer-data selector",
         [&] {
             uint32_t v;
             return ReadPrinterDataSelector(img, 302, &q, &v);
         }},
        {"printer-data read",
         [&] {
             uint32_t v;
             return ReadPrinterDataDword(img, printer, name, &v);
         }},
        {"locale selector",
         [&] {
             uint32_t v;
             return ReadLocaleSelector(0x500F, &v);
         }},
        {"printer-data switch",
         [&] {
             int32_t v;
             return Root(0x0100, q, &v);
         }},
    };
    for (const auto& op : operations) {
        const int before = DoubleCount().allocations;
        ASSERT_EQ(DBR_OK, op.run()) << op.what;
        const int needed = DoubleCount().allocations - before;
        ASSERT_GT(needed, 0) << op.what;
        for (int k = 1; k <= needed; k++) {
            DoubleFailAllocation(k);
            EXPECT_EQ(DBR_FAILED, op.run()) << op.what << ", allocation " << k;
            EXPECT_EQ(0, DoubleLiveBlocks()) << op.what << ", allocation " << k;
        }
    }
    DoubleFailAllocation(0);
    ExpectNothingHeld();
}

// The POSIX layer's country code (an override or the locale's telephone
// prefix) goes through this check and copy.
TEST(CountryCodeText, OnlyDigitsAreACountryCode) {
    const struct {
        const char* text;
        int length; // with the NUL; 0: not a country code
    } cases[] = {{"49", 3},    {"1", 2},   {"123456789", 10}, {"1234567890", 0}, {"", 0},
                 {nullptr, 0}, {"+49", 0}, {"4 9", 0},        {"49\n", 0},       {"x", 0}};
    for (const auto& c : cases) {
        const std::string label = c.text == nullptr ? "NULL" : c.text;
        EXPECT_EQ(c.length, CopyCountryCode(c.text, nullptr, 0)) << label;
        char buf[16];
        std::memset(buf, 'Z', sizeof buf);
        EXPECT_EQ(c.length, CopyCountryCode(c.text, buf, sizeof buf)) << label;
        if (c.length > 0) {
            EXPECT_STREQ(c.text, buf) << label;
        }
    }
    char small[2] = {'Z', 'Z'};
    EXPECT_EQ(0, CopyCountryCode("49", small, 2)); // no room for the NUL
    EXPECT_EQ('Z', small[0]);
}

} // namespace
} // namespace zel
