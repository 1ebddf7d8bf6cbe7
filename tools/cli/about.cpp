/*
** about.cpp - zeldb --version and the short usage.  The project version comes
** from the build (zeldb_version.h, generated from CMake's project version);
** the database's version is what the library answers for Root key 0x0002,
** asked through the exported function as any caller would.
*/
#include "tools/cli/about.h"

#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "tools/cli/cli.h"
#include "zeldb/zeldb.h"
#include "zeldb_version.h"

namespace zeldb_cli {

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

int ShortUsage(const CLI::App& app) {
    std::fprintf(stderr, "usage: zeldb [--image FILE] SUBCOMMAND [ARGS...]\n\nsubcommands:\n");
    for (const CLI::App* sub : app.get_subcommands({}))
        std::fprintf(stderr, "  %-10s %s\n", sub->get_name().c_str(),
                     sub->get_description().c_str());
    std::fprintf(stderr, "\nzeldb --help and zeldb SUBCOMMAND --help show the options; "
                         "zeldb --version the versions.\n");
    return EXIT_USAGE;
}

} // namespace zeldb_cli
