/*
** clock.cpp - the tool's clock, in place of the platform layer's: the
** local time, or one fixed time once a command holds it still.  `report`,
** `table` and `diff` hold it at kFixedClock, so that a clock leaf (computed
** kind 5) gives the same bytes on every run and the same database the same
** page; `query` and `explain` answer with the time of the call, as the
** library does for its callers.
*/
#include "tools/cli/shared/cli.h"

#include <ctime>

#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace zel {

namespace {

bool g_fixed = false;

} // namespace

void PlatformGetLocalTime(PlatformTime* pTime) {
    if (g_fixed) {
        *pTime = {cli::kFixedClock.year,   cli::kFixedClock.month,  cli::kFixedClock.day,
                  cli::kFixedClock.hour,   cli::kFixedClock.minute, cli::kFixedClock.second};
        return;
    }
#ifdef _WIN32
    SYSTEMTIME st;
    GetLocalTime(&st);
    *pTime = {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
#else
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    *pTime = {static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
              static_cast<uint16_t>(local.tm_mday),        static_cast<uint16_t>(local.tm_hour),
              static_cast<uint16_t>(local.tm_min),         static_cast<uint16_t>(local.tm_sec)};
#endif
}

namespace cli {

void HoldClock() { g_fixed = true; }

} // namespace cli

} // namespace zel
