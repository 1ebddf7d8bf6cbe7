// answer_sweep: prints the answer of the shipped library to a broad sweep of
// queries (every key of every family's range under a set of parameter
// variants, each asked without a buffer, with a short buffer and with a
// large one), one line per call: result, size word and the buffer's bytes.
// Two builds that print the same text answer the same.  The large buffer is
// filled with a pattern first, so bytes a call leaves alone show too.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/sweep_variants.h"
#include "zeldb/zeldb.h"

namespace {

struct Family {
    const char* name;
    ZEL_ACCESS_FN fn;
    DWORD first, last;
};

const Family kFamilies[] = {
    {"root", ZEL_AccessRootDataBase, 0x0001, 0x0FFF},
    {"drv", ZEL_AccessDrvDataBase, 0x1001, 0x1FFF},
    {"lm", ZEL_AccessLMDataBase, 0x2001, 0x2FFF},
    {"mnt", ZEL_AccessMntDataBase, 0x3001, 0x3FFF},
    {"pa", ZEL_AccessPADataBase, 0x4001, 0x4FFF},
    {"sm", ZEL_AccessSMDataBase, 0x6001, 0x6FFF},
};

void Dump(const char* fam, DWORD key, int v, const char* how, int32_t rc, DWORD need,
          const uint8_t* buf, DWORD n) {
    std::printf("%s %04X v%d %s rc=%d need=%u", fam, key, v, how, rc, need);
    if (buf) {
        std::printf(" ");
        for (DWORD i = 0; i < n; i++) std::printf("%02X", buf[i]);
    }
    std::printf("\n");
}

} // namespace

int main() {
    const std::vector<zel::SweepVariant> variants = zel::SweepVariants();
    std::vector<uint8_t> buf(8192);
    for (const Family& f : kFamilies) {
        for (DWORD key = f.first; key <= f.last; key++) {
            for (size_t vi = 0; vi < variants.size(); vi++) {
                const DataBaseQuery q = variants[vi].Record();
                DWORD need = 0xDEADBEEF;
                const int32_t rc = f.fn(key, &q, 0, nullptr, &need);
                if (rc == DBR_NO_KEY && vi > 0) continue;
                Dump(f.name, key, static_cast<int>(vi), "null", rc, need, nullptr, 0);
                if (rc == DBR_NO_KEY) break;
                if (rc == DBR_MORE_DATA && need > 0 && need < buf.size()) {
                    std::memset(buf.data(), 0xA5, buf.size());
                    DWORD need2 = 0xDEADBEEF;
                    const int32_t rc2 = f.fn(key, &q, need - 1, buf.data(), &need2);
                    Dump(f.name, key, static_cast<int>(vi), "short", rc2, need2, buf.data(),
                         need + 8);
                }
                std::memset(buf.data(), 0xA5, buf.size());
                DWORD need3 = 0xDEADBEEF;
                const int32_t rc3 = f.fn(key, &q, 4096, buf.data(), &need3);
                const DWORD show = (rc == DBR_MORE_DATA && need < 4096 ? need : 64) + 8;
                Dump(f.name, key, static_cast<int>(vi), "full", rc3, need3, buf.data(), show);
            }
        }
    }
    return 0;
}
