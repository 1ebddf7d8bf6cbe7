/*
** families.cpp - the database families (api/families.def): their names and
** key ranges.
** The ranges are the library's own (kFamilyRanges); a key outside every
** range belongs to no entry point (the internal 0x5000 block).  A key in a
** range names its family, so the command line may leave the family out;
** a family given with the key must be the key's.
*/
#include "tools/cli/shared/cli.h"

#include <cctype>

#include "tools/common/echo.h"

namespace zel::cli {

using namespace zel;

static const char* const kFamilyNames[FAMILY_COUNT] = {
#define FAMILY(enumerator, name, title, first, last, entryPoint, askedBy) name,
#include "api/families.def"
};

bool IsFamilyName(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* name : kFamilyNames)
        if (lower == name) return true;
    return false;
}

Family ParseFamily(const std::string& text) {
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (int f = 0; f < kFamilyCount; f++)
        if (lower == kFamilyNames[f]) return static_cast<Family>(f);
    throw ToolError("unknown family '" + EchoText(text) + "' (root, drv, lm, mnt, pa or sm)" +
                    Suggest(lower, {kFamilyNames, kFamilyNames + FAMILY_COUNT}));
}

const char* FamilyName(int family) {
    return family >= 0 && family < kFamilyCount ? kFamilyNames[family] : "internal";
}

int FamilyOfKey(uint16_t key) {
    for (int f = 0; f < kFamilyCount; f++)
        if (key >= kFamilyRanges[f].first && key <= kFamilyRanges[f].last) return f;
    return FAMILY_INTERNAL;
}

void RequireKeyInFamily(Family family, uint16_t key) {
    const FamilyRange r = kFamilyRanges[family];
    if (key < r.first || key > r.last) {
        const int own = FamilyOfKey(key);
        throw ToolError("key " + Hex(key) + " is outside the " + FamilyName(family) +
                        " family's range " + Hex(r.first) + "-" + Hex(r.last) +
                        (own == FAMILY_INTERNAL
                             ? std::string()
                             : std::string("; it is a key of the ") + FamilyName(own) + " family"));
    }
}

Family FamilyForKey(const std::string& familyText, uint16_t key) {
    if (!familyText.empty()) {
        const Family family = ParseFamily(familyText);
        RequireKeyInFamily(family, key);
        return family;
    }
    const int family = FamilyOfKey(key);
    if (family == FAMILY_INTERNAL)
        throw ToolError("key " + Hex(key) +
                        " lies in no family's range, so no entry point answers it");
    return static_cast<Family>(family);
}

} // namespace zel::cli
