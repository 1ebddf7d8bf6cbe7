/*
** shipped_query.h - asks the shipped database the way a caller does: through
** the exported query functions, with a size call first and then a call with
** a buffer of exactly the size asked for.
**
** Built with ZELDB_CONTENT_FROM_DESCRIPTION, the same questions go to an
** image compiled in-process from content/shipped.zdl (through the same
** entry sequence, AccessDataBase), so the description can be tested before
** its generated tables are part of the library.
*/
#ifndef ZELDB_TESTS_SHIPPED_QUERY_H
#define ZELDB_TESTS_SHIPPED_QUERY_H

#include <cstdint>
#include <string>
#include <vector>

#include "api/query.h"
#include "zeldb/zeldb.h"

#ifdef ZELDB_CONTENT_FROM_DESCRIPTION
#include <cstdio>
#include <cstdlib>

#include "tools/dsl/dsl.h"
#endif

namespace zel {
namespace shipped {

/* A query record under construction: integer parameters default to 0 and the
** count grows with the highest parameter set, unless Count() fixes it. */
struct Query {
    std::vector<int32_t> ints;
    std::vector<const char*> strings;

    Query& Int(uint32_t k, int32_t v) {
        if (ints.size() <= k) ints.resize(k + 1, 0);
        ints[k] = v;
        return *this;
    }
    Query& Count(uint32_t n) {
        ints.resize(n, 0);
        return *this;
    }
    Query& Str(uint32_t k, const char* v) {
        if (strings.size() <= k) strings.resize(k + 1, "");
        strings[k] = v;
        return *this;
    }
    DataBaseQuery Record() const {
        DataBaseQuery q = {};
        q.cIntParams = static_cast<DWORD>(ints.size());
        q.pIntParams = ints.empty() ? nullptr : ints.data();
        q.cStringParams = static_cast<DWORD>(strings.size());
        q.ppStringParams = strings.empty() ? nullptr : strings.data();
        return q;
    }
};

/* Parameters 4, 9, 5, 8 and 6: the print-mode selection. */
inline Query PrintMode(int32_t p4, int32_t p9, int32_t p5, int32_t p8, int32_t p6) {
    Query q;
    q.Count(29).Int(4, p4).Int(9, p9).Int(5, p5).Int(8, p8).Int(6, p6);
    return q;
}

struct Answer {
    int32_t rc = 0;
    DWORD size = 0; /* the size that the first call reported */
    std::vector<uint8_t> bytes;

    /* The value as little-endian 32-bit words. */
    std::vector<int32_t> Words() const {
        std::vector<int32_t> w(bytes.size() / 4);
        for (size_t i = 0; i < w.size(); i++)
            w[i] =
                static_cast<int32_t>(bytes[4 * i] | bytes[4 * i + 1] << 8 | bytes[4 * i + 2] << 16 |
                                     static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
        return w;
    }
    /* A UTF-16 text up to its NUL, narrowed (the shipped texts are ASCII). */
    std::string Text() const {
        std::string s;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const unsigned c = bytes[i] | bytes[i + 1] << 8;
            if (c == 0) break;
            s += c < 128 ? static_cast<char>(c) : '?';
        }
        return s;
    }
};

#ifdef ZELDB_CONTENT_FROM_DESCRIPTION
inline const DataBaseImage* DescribedImage() {
    static CompiledImage* compiled = [] {
        CompiledImage* c = new CompiledImage;
        std::vector<Diagnostic> diags;
        if (!LoadDescriptionFile(ZELDB_SOURCE_DIR "/content/shipped.zdl", c, &diags)) {
            for (const Diagnostic& d : diags)
                std::fprintf(stderr, "%s\n", FormatDiagnostic(d).c_str());
            std::abort();
        }
        return c;
    }();
    static const DataBaseImage image = compiled->Image();
    return &image;
}
#endif

inline int32_t Access(Family family, DWORD key, const DataBaseQuery* q, DWORD cb, void* buf,
                      DWORD* need) {
#ifdef ZELDB_CONTENT_FROM_DESCRIPTION
    return AccessDataBase(DescribedImage(), family, key, q, cb, buf, need);
#else
    static const ZEL_ACCESS_FN kFunctions[6] = {ZEL_AccessRootDataBase, ZEL_AccessDrvDataBase,
                                                ZEL_AccessLMDataBase,   ZEL_AccessMntDataBase,
                                                ZEL_AccessPADataBase,   ZEL_AccessSMDataBase};
    return kFunctions[family](key, q, cb, buf, need);
#endif
}

/* Sizes the value, then fetches it into a buffer of exactly that size.  A
** result other than DBR_MORE_DATA from the first call is the answer. */
inline Answer Ask(Family family, uint16_t key, const Query& query = Query()) {
    Answer a;
    const DataBaseQuery q = query.Record();
    DWORD need = 0;
    a.rc = Access(family, key, &q, 0, nullptr, &need);
    if (a.rc != DBR_MORE_DATA) return a;
    a.size = need;
    a.bytes.assign(need, 0xEE);
    DWORD need2 = 0;
    a.rc = Access(family, key, &q, need, need ? a.bytes.data() : nullptr, &need2);
    if (a.rc != DBR_OK) a.bytes.clear();
    return a;
}

inline std::vector<int32_t> Words(std::initializer_list<int32_t> w) { return w; }

inline std::vector<uint8_t> Hex(const char* text) {
    std::vector<uint8_t> out;
    unsigned v = 0;
    int digits = 0;
    for (const char* p = text; *p; p++) {
        const char c = *p;
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
        if (d < 0) continue;
        v = v * 16 + static_cast<unsigned>(d);
        if (++digits == 2) {
            out.push_back(static_cast<uint8_t>(v));
            v = 0;
            digits = 0;
        }
    }
    return out;
}

} // namespace shipped
} // namespace zel

#endif
