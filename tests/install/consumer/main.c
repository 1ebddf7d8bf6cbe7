/* An outside program built against an installed zeldb: asks the shipped
 * database for the size of paper 9 (integer parameter 28) the way a caller
 * does, size first, and prints the two numbers. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <zeldb/zeldb.h>

int main(void) {
    int32_t params[29];
    DataBaseQuery q;
    DWORD needed = 0;
    int32_t value[2];
    int32_t rc;

    memset(params, 0, sizeof params);
    params[28] = 9;
    memset(&q, 0, sizeof q);
    q.cIntParams = 29;
    q.pIntParams = params;
    rc = ZEL_AccessDrvDataBase(0x1003, &q, 0, NULL, &needed);
    if (rc != DBR_MORE_DATA || needed != sizeof value) {
        fprintf(stderr, "size query: result %d, size %u\n", (int)rc, (unsigned)needed);
        return 1;
    }
    rc = ZEL_AccessDrvDataBase(0x1003, &q, sizeof value, value, &needed);
    if (rc != DBR_OK) {
        fprintf(stderr, "query: result %d\n", (int)rc);
        return 1;
    }
    printf("%d %d\n", (int)value[0], (int)value[1]);
    return 0;
}
