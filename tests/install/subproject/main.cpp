// A C++ caller of zeldb: the database's version text (UTF-16) and the size
// of paper 9, each asked with the two-call protocol.  Prints
// "1.32 21000 29700 1.0.0" (the database's version, the size, the
// library's version).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <zeldb/zeldb.h>

namespace {

// The value of KEY through FN, asked for its size first; empty on failure.
std::vector<unsigned char> Ask(ZEL_ACCESS_FN fn, ZEL_DWORD key, const DataBaseQuery& q) {
    ZEL_DWORD size = 0;
    if (fn(key, &q, 0, nullptr, &size) != DBR_MORE_DATA) return {};
    std::vector<unsigned char> value(size);
    if (fn(key, &q, size, value.data(), &size) != DBR_OK) return {};
    value.resize(size);
    return value;
}

} // namespace

int main() {
    DataBaseQuery q{};
    const auto text = Ask(ZEL_AccessRootDataBase, 0x0002, q);
    std::u16string version(text.size() / 2, u'\0'); // UTF-16LE: this host's order
    std::memcpy(&version[0], text.data(), text.size());
    if (version.empty() || version.back() != u'\0') return 1;

    std::vector<int32_t> params(29, 0);
    params[28] = 9;
    q.cIntParams = static_cast<ZEL_DWORD>(params.size());
    q.pIntParams = params.data();
    const auto bytes = Ask(ZEL_AccessDrvDataBase, 0x1003, q);
    int32_t size[2];
    if (bytes.size() != sizeof size) return 1;
    std::memcpy(size, bytes.data(), sizeof size); // little-endian, as this host
    version.pop_back();
    std::printf("%s %d %d %s\n", std::string(version.begin(), version.end()).c_str(),
                static_cast<int>(size[0]), static_cast<int>(size[1]), ZELDB_VERSION);
    return 0;
}
