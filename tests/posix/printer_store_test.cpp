// The POSIX platform layer's printer store: parsing, exact name matching
// (UTF-16 names against the UTF-8 file), values, and stores that hold no
// printer.  Linked with platform/posix.cpp, not with the test double.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace zel {
namespace {

// The store covers decimal, hex and leading-zero dwords (010 reads as 10), the largest dword, byte
// lists with one-digit bytes and with none, a repeated name, CRLF line ends, keys padded with
// spaces and tabs, UTF-8 printer names and spaces kept inside brackets. One literal is split after
// an escape because c is a hex digit and would otherwise extend that escape.
const char kStore[] = "# printers of the test office\n"
                      "\n"
                      "[Office Colour 3000]\n"
                      "TovSLM_Status = dword 5\n"
                      "  Hex Value\t=\tdword 0xCAFE  \n"
                      "Largest = dword 4294967295\n"
                      "Leading Zero = dword 010\n"
                      "Nine = dword 09\n"
                      "TovSLM_DeviceID = bytes 01 02 03 04 05 06 07 08\n"
                      "Short = bytes a 0B\n"
                      "Empty = bytes\n"
                      "Twice = dword 1\n"
                      "Twice = dword 2\n"
                      "\n"
                      "[Office Colour 300]\r\n"
                      "Only Here = dword 7\r\n"
                      "[B\xC3\xBCro Dr\xC3\xBC"
                      "cker]\n"
                      "Name = dword 0x0\n"
                      "[Plotter \xF0\x9F\x96\xA8]\n"
                      "[ Padded ]\n";

// Each test gets a fresh store file named through ZELDB_PRINTER_STORE; TearDown closes every
// handle that Open returned, then unsets the variable and deletes the file.
class PrinterStore : public ::testing::Test {
protected:
    std::string path;
    std::vector<HANDLE> handles;

    void SetUp() override {
        // The process id keeps test processes that run side by side from sharing one file.
        path = ::testing::TempDir() + "zeldb_store_" + std::to_string(getpid()) + ".txt";
        Write(kStore);
        setenv("ZELDB_PRINTER_STORE", path.c_str(), 1);
    }
    void TearDown() override {
        for (HANDLE h : handles) PlatformClosePrinter(h);
        unsetenv("ZELDB_PRINTER_STORE");
        std::remove(path.c_str());
    }
    void Write(const std::string& text) {
        // Binary mode lets CR and NUL bytes reach the file unchanged.
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // Opens a printer; the fixture closes it.  NULL when the open fails.
    HANDLE Open(const std::u16string& name) {
        // The handle starts at a sentinel, so a failed open that still writes the handle is
        // caught.
        HANDLE h = reinterpret_cast<HANDLE>(uintptr_t{0x1234});
        if (!PlatformOpenPrinter(name.c_str(), &h)) {
            EXPECT_EQ(reinterpret_cast<HANDLE>(uintptr_t{0x1234}), h)
                << "handle written on failure";
            return nullptr;
        }
        handles.push_back(h);
        return h;
    }
};

// The bytes of v, low byte first, as the store returns a dword: Dword(0xCAFE) is FE CA 00 00.
std::vector<uint8_t> Dword(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int k = 0; k < n; k++) out += s;
    return out;
}

// The result, the size reported and, on success, the value.
struct Read {
    uint32_t rc;
    uint32_t need;
    std::vector<uint8_t> bytes;
};
Read Get(HANDLE h, const std::u16string& name, uint32_t cb = 64) {
    // The buffer has 4 spare bytes and is filled with 0xAA. On success only the first need bytes
    // may change; on failure none may, so a partial write before a failure is caught.
    std::vector<uint8_t> buf(cb + 4, 0xAA);
    // need starts at 0xFFFF, so a size word that is never set shows up.
    Read r = {0, 0xFFFF, {}};
    r.rc = PlatformGetPrinterData(h, name.c_str(), buf.data(), cb, &r.need);
    if (r.rc == 0) r.bytes.assign(buf.begin(), buf.begin() + r.need);
    for (size_t k = r.rc == 0 ? r.need : 0; k < buf.size(); k++)
        EXPECT_EQ(0xAA, buf[k]) << "byte " << k << " written beyond the value";
    return r;
}

TEST_F(PrinterStore, ReadsDwordAndByteValues) {
    HANDLE office = Open(u"Office Colour 3000");
    ASSERT_NE(nullptr, office);
    const struct {
        const char16_t* name;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {u"TovSLM_Status", Dword(5)},
        {u"Hex Value", Dword(0xCAFE)},
        {u"Largest", Dword(0xFFFFFFFF)},
        {u"Leading Zero", Dword(10)},
        {u"Nine", Dword(9)},
        {u"TovSLM_DeviceID", {1, 2, 3, 4, 5, 6, 7, 8}},
        {u"Short", {0x0A, 0x0B}},
        {u"Empty", {}},
        {u"Twice", Dword(1)},
    };
    for (const auto& row : rows) {
        const Read r = Get(office, row.name);
        ASSERT_EQ(0u, r.rc) << std::string(row.name,
                                           row.name + std::char_traits<char16_t>::length(row.name));
        EXPECT_EQ(row.bytes, r.bytes);
        EXPECT_EQ(row.bytes.size(), r.need);
    }
    // Values of another printer, and names that differ, are not found.
    for (const char16_t* name : {u"Only Here", u"tovslm_status", u"TovSLM_Status ", u""})
        EXPECT_NE(0u, Get(office, name).rc);
    EXPECT_EQ(Dword(7), Get(Open(u"Office Colour 300"), u"Only Here").bytes);
    // A null handle fails rather than being read through.
    EXPECT_NE(0u, Get(nullptr, u"TovSLM_Status").rc);
}

// The 8-byte device ID fails with need 8 in a 4-byte buffer, the 4-byte status fails with need 4
// in 3 bytes, and an exact 8-byte buffer succeeds.
TEST_F(PrinterStore, AValueLargerThanTheBufferFailsAndReportsItsSize) {
    HANDLE office = Open(u"Office Colour 3000");
    ASSERT_NE(nullptr, office);
    Read r = Get(office, u"TovSLM_DeviceID", 4);
    EXPECT_NE(0u, r.rc);
    EXPECT_EQ(8u, r.need);
    r = Get(office, u"TovSLM_Status", 3);
    EXPECT_NE(0u, r.rc);
    EXPECT_EQ(4u, r.need);
    r = Get(office, u"TovSLM_DeviceID", 8);
    EXPECT_EQ(0u, r.rc);
    EXPECT_EQ(8u, r.need);
}

// Bracket contents are compared whole: spaces count, case and prefixes count, accented and plain
// letters differ, and a lone half of the surrogate pair in the plotter's name matches nothing.
TEST_F(PrinterStore, NamesMatchExactly) {
    const struct {
        std::u16string name;
        bool found;
    } rows[] = {
        {u"Office Colour 3000", true},
        {u"Office Colour 300", true},
        {u"office colour 3000", false},
        {u"Office Colour 30000", false},
        {u"Office Colour", false},
        {u"Office  Colour 3000", false},
        {u"B\u00FCro Dr\u00FCcker", true},
        {u"Buro Drucker", false},
        {u"Plotter \U0001F5A8", true},
        {u" Padded ", true},
        {u"Padded", false},
        {std::u16string(u"Plotter ") + char16_t(0xD83D), false}, // unpaired surrogate
        {std::u16string(u"Plotter ") + char16_t(0xDDA8), false},
        {u"TovSLM_Status = dword 5", false},
        {u"", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.found, Open(row.name) != nullptr)
            << std::string(row.name.begin(), row.name.end());
    }
    HANDLE h = nullptr;
    EXPECT_FALSE(PlatformOpenPrinter(nullptr, &h));
}

// An unset or empty variable, a missing file and a directory all yield no printer.
TEST_F(PrinterStore, NoStoreHoldsNoPrinter) {
    unsetenv("ZELDB_PRINTER_STORE");
    EXPECT_EQ(nullptr, Open(u"Office Colour 3000"));
    setenv("ZELDB_PRINTER_STORE", "", 1);
    EXPECT_EQ(nullptr, Open(u"Office Colour 3000"));
    setenv("ZELDB_PRINTER_STORE", (path + ".missing").c_str(), 1);
    EXPECT_EQ(nullptr, Open(u"Office Colour 3000"));
    setenv("ZELDB_PRINTER_STORE", ::testing::TempDir().c_str(), 1); // a directory
    EXPECT_EQ(nullptr, Open(u"Office Colour 3000"));
}

// One bad line anywhere makes the whole store hold no printer, also for a
// handle that was opened while the store was good.
TEST_F(PrinterStore, AMalformedStoreHoldsNoPrinter) {
    // Opened while the store is good, to show that a later bad store also breaks reads through
    // this handle.
    HANDLE office = Open(u"Office Colour 3000");
    ASSERT_NE(nullptr, office);
    const std::string bad[] = {
        "no equals sign",
        "[Unterminated",
        "[Trailing] text",
        "= dword 1",
        "V = dword",
        "V = dword x",
        "V = dword -1",
        "V = dword +1",
        "V = dword 4294967296",
        "V = dword 5 6",
        "V = dword 0x",
        "V = dword 0x1G",
        "V = dword 08a",
        "V = bytes 1G",
        "V = bytes 123",
        "V = bytes +1",
        "V = bytes 0x1",
        "V = bytes 01,02",
        "V = string abc",
        "V = dwords 1",
        "V = bytes" + Repeat(" 01", 257), // more than 256 bytes
        Repeat("A", 5000) + " = dword 1", // a line longer than 4095 characters
    };
    for (const std::string& line : bad) {
        // Each bad line is tried first, then last after a store that ends in a newline, then last
        // with no trailing newline.
        for (const std::string& store :
             {line + "\n" + kStore, kStore + line + "\n", kStore + line}) {
            Write(store);
            EXPECT_EQ(nullptr, Open(u"Office Colour 3000")) << line.substr(0, 40);
            EXPECT_NE(0u, Get(office, u"TovSLM_Status").rc) << line.substr(0, 40);
        }
    }
    // Restoring the file makes the old handle usable again, so the handle outlives a bad store.
    Write(kStore);
    EXPECT_EQ(Dword(5), Get(office, u"TovSLM_Status").bytes);
}

// The store is read afresh at every call.
TEST_F(PrinterStore, IsReadAfreshAtEveryCall) {
    HANDLE office = Open(u"Office Colour 3000");
    ASSERT_NE(nullptr, office);
    // Rewriting the file changes what an existing handle reads; once its section is removed, both
    // reads and new opens fail.
    Write("[Office Colour 3000]\nTovSLM_Status = dword 6\n");
    EXPECT_EQ(Dword(6), Get(office, u"TovSLM_Status").bytes);
    Write("[Another]\n");
    EXPECT_NE(0u, Get(office, u"TovSLM_Status").rc);
    EXPECT_EQ(nullptr, Open(u"Office Colour 3000"));
}

// Lines of up to 4095 characters are read whole, the last one also without
// a newline; one character more makes the store malformed.
TEST_F(PrinterStore, LongLinesUpToTheLimit) {
    // The value is 8 + 3 * 256 = 776 characters, so for length 4095 the name V is followed by 4095
    // - 1 - 776 = 3318 spaces.
    const std::string value = " = bytes" + Repeat(" FF", 256);
    for (size_t length : {4093, 4094, 4095, 4096}) {
        const std::string line = "V" + std::string(length - 1 - value.size(), ' ') + value;
        ASSERT_EQ(length, line.size());
        // Each length is tried as the file's last line, once without a newline and once with one.
        for (const char* end : {"", "\n"}) {
            Write("[Office Colour 3000]\n" + line + end);
            HANDLE office = Open(u"Office Colour 3000");
            EXPECT_EQ(length < 4096, office != nullptr) << length << " " << *end;
            if (office != nullptr) {
                EXPECT_EQ(std::vector<uint8_t>(256, 0xFF), Get(office, u"V", 256).bytes);
            }
        }
    }
}

// Only a regular file of at most 1 MiB without NUL bytes is a store: a
// device, a FIFO, a larger file or one holding a NUL holds no printer, and
// the open neither blocks nor loops (each runs on a thread with a deadline).
TEST_F(PrinterStore, OnlyABoundedRegularTextFileIsAStore) {
    // A FIFO left over from an earlier run would make mkfifo fail.
    const std::string fifo = path + ".fifo";
    ::unlink(fifo.c_str());
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const size_t limit = 1024 * 1024;
    const std::string head = "[Office Colour 3000]\nTovSLM_Status = dword 5\n";
    std::string full = head; // exactly 1 MiB, in comment lines
    while (full.size() + 101 <= limit) full += "#" + std::string(99, '-') + "\n";
    full += "#" + std::string(limit - full.size() - 2, ' ') + "\n";
    ASSERT_EQ(limit, full.size());
    // Texts holding a NUL are built with an explicit length, so the NUL is kept in the string.
    struct Case {
        const char* what;
        std::string file;
        std::string text; // written to the file first, unless empty
        bool opens;
    } const cases[] = {
        {"/dev/zero", "/dev/zero", "", false},
        {"/dev/null", "/dev/null", "", false},
        {"a FIFO without a writer", fifo, "", false},
        {"exactly 1 MiB", path, full, true},
        {"1 MiB and one byte", path, full + "\n", false},
        {"a NUL in a comment", path, head + std::string("# a\0b\n", 6), false},
        {"a NUL in a value line", path, head + std::string("V = dword 1\0\n", 14), false},
        {"a NUL ending the file", path, head + std::string(1, '\0'), false},
    };
    for (const Case& c : cases) {
        if (!c.text.empty()) Write(c.text);
        setenv("ZELDB_PRINTER_STORE", c.file.c_str(), 1);
        // The promise is shared with the thread, so it stays alive even after the test stops
        // waiting and the open returns later.
        auto done = std::make_shared<std::promise<bool>>();
        std::future<bool> opened = done->get_future();
        // Detached, so a blocked open cannot hold up the test; a thread stuck in the open is left
        // behind.
        std::thread([done] {
            HANDLE h = nullptr;
            const bool ok = PlatformOpenPrinter(u"Office Colour 3000", &h);
            if (ok) PlatformClosePrinter(h);
            done->set_value(ok);
        }).detach();
        // FAIL() ends the test if no answer arrives within 20 seconds.
        if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            FAIL() << c.what << ": the open does not return";
        EXPECT_EQ(c.opens, opened.get()) << c.what;
    }
    ::unlink(fifo.c_str());
}

} // namespace
} // namespace zel
