/*
** warning_kinds.cpp - the names and help of the kinds of warning, from
** warning_kinds.def.
*/
#include "tools/dsl/warning_kinds.h"

namespace zel {

namespace {

struct KindText {
    const char* name;
    const char* help;
};

const KindText kKinds[] = {
#define WARNING_KIND(enumerator, name, help) {name, help},
#include "tools/dsl/warning_kinds.def"
};
static_assert(sizeof kKinds / sizeof kKinds[0] == WARNING_KIND_COUNT, "one name and help per kind");

} // namespace

const char* WarningKindName(int kind) {
    return kind >= 0 && kind < WARNING_KIND_COUNT ? kKinds[kind].name : "";
}

const char* WarningKindHelp(int kind) {
    return kind >= 0 && kind < WARNING_KIND_COUNT ? kKinds[kind].help : "";
}

WarningKind WarningKindByName(const std::string& name) {
    for (int k = 0; k < WARNING_KIND_COUNT; ++k)
        if (name == kKinds[k].name) return static_cast<WarningKind>(k);
    return WARN_NONE;
}

} // namespace zel
