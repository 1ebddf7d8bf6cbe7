/*
** about.cpp - zeldb --version.  The project version comes from the build
** (zeldb_version.h, generated from CMake's project version); the database's
** version is what the library answers for Root key 0x0002, asked through
** the exported function as any caller would.
*/
#include "tools/cli/about.h"

#include <string>

#include "zeldb/zeldb.h"
#include "zeldb_version.h"

namespace zel::cli {

std::string VersionText() {
    std::string text = "zeldb " ZELDB_VERSION "\ndatabase ";
    DataBaseQuery q = {};
    ZEL_WCHAR buf[64] = {};
    DWORD needed = 0;
    const int32_t rc = ZEL_AccessRootDataBase(0x0002, &q, sizeof buf - sizeof buf[0], buf, &needed);
    if (rc != DBR_OK) return text + "unknown (Root key 0x0002 answers " + std::to_string(rc) + ")";
    /* the text is ASCII; anything else is shown as '?' */
    for (const ZEL_WCHAR* p = buf; *p; ++p) text += *p < 0x80 ? static_cast<char>(*p) : '?';
    return text;
}

} // namespace zel::cli
