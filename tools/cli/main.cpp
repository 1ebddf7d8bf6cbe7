// zeldb - asks the shipped database one question and prints the answer.
// (A placeholder for the full command-line tool: it queries the paper size
// of integer parameter 28 = 9 through the Drv family.)
#include <cstdio>

#include "zeldb/zeldb.h"

int main() {
    int32_t params[29] = {};
    params[28] = 9;
    DataBaseQuery q = {nullptr, 0, 0, nullptr, 29, params, nullptr};
    DWORD need = 0;
    int32_t rc = ZEL_AccessDrvDataBase(0x1003, &q, 0, nullptr, &need);
    std::printf("size query: result %d, %u bytes needed\n", rc, need);
    int32_t value[2] = {};
    rc = ZEL_AccessDrvDataBase(0x1003, &q, sizeof value, value, &need);
    std::printf("key 0x1003, paper 9: result %d, %d x %d\n", rc, value[0], value[1]);
    return rc == DBR_OK ? 0 : 1;
}
