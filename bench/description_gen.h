// description_gen.h - large descriptions generated in memory, for the
// compiler benchmarks and the generator program.  Every text generated here
// compiles; the values come from a fixed pseudo-random sequence, so the same
// arguments always give the same text, and the pools hold mostly distinct
// runs (the costly case for the pool search).
#ifndef ZELDB_BENCH_DESCRIPTION_GEN_H
#define ZELDB_BENCH_DESCRIPTION_GEN_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace zel::bench {

class Lcg {
public:
    explicit Lcg(uint32_t seed) : s_(seed) {}
    uint32_t Next(uint32_t below) {
        s_ = s_ * 1664525u + 1013904223u;
        return (s_ >> 8) % below;
    }

private:
    uint32_t s_;
};

// `roots` roots, each a switch of `cases` cases whose targets are blocks of
// seven leaves of the root's three keys (pairs and lists of numbers, a
// command byte string, a text).  609 roots of 250 cases make about 50 MB.
inline std::string WideDescription(int roots, int cases) {
    std::string s =
        "# generated: " + std::to_string(roots) + " roots of " + std::to_string(cases) + " cases\n";
    s.reserve(static_cast<size_t>(roots) * static_cast<size_t>(cases) * 340);
    Lcg r(12345);
    char buf[512];
    for (int i = 0; i < roots; ++i) {
        const unsigned k = 0x2000u + 3u * static_cast<unsigned>(i);
        std::snprintf(buf, sizeof buf, "root r%d for 0x%04X, 0x%04X, 0x%04X = switch i%u {\n", i, k,
                      k + 1, k + 2, static_cast<unsigned>(i % 30));
        s += buf;
        for (int c = 0; c < cases; ++c) {
            std::snprintf(
                buf, sizeof buf,
                "    case %d: {\n"
                "        0x%04X: %u, %u\n"
                "        0x%04X: %u, %u, %u, %u, %u, %u\n"
                "        0x%04X: bytes <1B 28 70 08 00 %02X %02X 00 00 %02X %02X 00 %02X>\n"
                "        0x%04X: text \"mode %u of root %d\"\n"
                "        0x%04X: %u, %u, %u\n"
                "        0x%04X: %u, %u, %u, %u, %u\n"
                "        0x%04X: text \"paper %u, tray %u\"\n"
                "    }\n",
                c, k, r.Next(30000), r.Next(30000), k + 1, r.Next(60000), r.Next(60000),
                r.Next(60000), r.Next(60000), r.Next(60000), r.Next(60000), k + 2, r.Next(256),
                r.Next(256), r.Next(256), r.Next(256), r.Next(256), k, static_cast<unsigned>(c), i,
                k + 1, r.Next(100000), r.Next(100000), r.Next(100000), k + 2, r.Next(5000),
                r.Next(5000), r.Next(5000), r.Next(5000), r.Next(5000), k + 1, r.Next(300),
                r.Next(8));
            s += buf;
        }
        s += "}\n";
    }
    return s;
}

// One root whose guarded list holds `names` named guards, each a small
// block; every name is used once more through a copy in a second root, so
// the text has `names` named nodes and as many references to them.
inline std::string NamedDescription(int names) {
    std::string s = "# generated: " + std::to_string(names) + " named nodes\n";
    Lcg r(777);
    char buf[256];
    s += "root for 0x1001, 0x1002 = guarded i28 {\n";
    for (int i = 0; i < names; ++i) {
        std::snprintf(buf, sizeof buf, "    g%d = guard %d { 0x1001: %u, %u  0x1002: %u }\n", i,
                      i % 65536, r.Next(60000), r.Next(60000), r.Next(60000));
        s += buf;
    }
    s += "}\nroot for 0x1003 = switch i1 {\n";
    for (int i = 0; i < names; ++i) {
        std::snprintf(buf, sizeof buf, "    case %d: { @g%d }\n", i, i);
        s += buf;
    }
    s += "}\n";
    return s;
}

} // namespace zel::bench

#endif
