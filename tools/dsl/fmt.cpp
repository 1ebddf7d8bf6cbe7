/*
** fmt.cpp - printf into a std::string, of whatever length the result has.
*/
#include <cstdarg>
#include <cstdio>

#include "tools/dsl/ast.h"

namespace zel {

std::string Fmt(const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    va_copy(again, ap);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    std::string s;
    if (n >= 0 && static_cast<size_t>(n) < sizeof buf) {
        s = buf;
    } else if (n > 0) {
        s.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&s[0], s.size(), fmt, again);
        s.resize(static_cast<size_t>(n));
    }
    va_end(again);
    return s;
}

} // namespace zel
