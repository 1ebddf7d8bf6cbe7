/*
** families.cpp - the six database families: their names and key ranges.
** The ranges are the library's own (kFamilyRanges); a key outside every
** range belongs to no entry point (the internal 0x5000 block).
*/
#include "tools/cli/cli.h"

#include <cctype>

namespace zel::cli {

using namespace zel;

static const char* const kFamilyNames[6] = {"root", "drv", "lm", "mnt", "pa", "sm"};

Family ParseFamily(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int f = 0; f < 6; f++)
        if (lower == kFamilyNames[f]) return static_cast<Family>(f);
    throw ToolError("unknown family '" + text + "' (root, drv, lm, mnt, pa or sm)");
}

const char* FamilyName(int family) {
    return family >= 0 && family < 6 ? kFamilyNames[family] : "internal";
}

int FamilyOfKey(uint16_t key) {
    for (int f = 0; f < 6; f++)
        if (key >= kFamilyRanges[f].first && key <= kFamilyRanges[f].last) return f;
    return FAMILY_INTERNAL;
}

void RequireKeyInFamily(Family family, uint16_t key) {
    const FamilyRange r = kFamilyRanges[family];
    if (key < r.first || key > r.last)
        throw ToolError("key " + Hex(key) + " is outside the " + FamilyName(family) +
                        " family's range " + Hex(r.first) + "-" + Hex(r.last));
}

} // namespace zel::cli
