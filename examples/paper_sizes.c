/*
** paper_sizes.c - lists the paper sizes that the zeldb database knows, with
** their names and dimensions, the way a printer driver's user interface
** asks for them:
**
**   1. Drv key 0x1011 (ZELDB_KEY_PAPER_SIZES, every paper size) is an
**      option list: ask its size first (NULL buffer, DBR_MORE_DATA), then
**      the records into a zeroed buffer of that size.
**   2. For each paper-size code, Drv key 0x1003 (ZELDB_KEY_PAPER_SIZE)
**      gives the width and the height in hundredths of a millimetre, with
**      the code in integer parameter 28 (ZELDB_PARAM_PAPER_CODE): a value
**      of 8 bytes, asked for the same way.
**
** Build:  cc paper_sizes.c $(pkg-config --cflags --libs zeldb) -o paper_sizes
**    or:  cmake -S . -B build && cmake --build build    (this folder)
** Plain C89; exits 0 when every query answered as expected.
*/
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zeldb/keys.h>
#include <zeldb/zeldb.h>

/* Integer parameters 0 to 30: the paper-size code and, for a user-defined
** size, its width and length. */
#define PARAM_COUNT (ZELDB_PARAM_CUSTOM_LENGTH + 1)

/* Names of the paper-size codes that the common numbering gives (the
** database holds string ids, not texts); other codes are the printer's own. */
static const char* PaperName(ZEL_DWORD code) {
    switch (code) {
    case 1: return "Letter";
    case 3: return "Tabloid";
    case 5: return "Legal";
    case 8: return "A3";
    case 9: return "A4";
    case 11: return "A5";
    case 12: return "B4 (JIS)";
    case 13: return "B5 (JIS)";
    case 24: return "C (17 x 22 in)";
    case 66: return "A2";
    case 256: return "user-defined";
    default: return "printer's own size";
    }
}

/* Asks Drv key KEY under QUERY with the two-call protocol: the size first,
** then the value into a buffer of that size, zeroed.  Returns the result;
** on DBR_OK *pValue is the buffer (free it) and *pSize its size. */
static int32_t AskDrv(ZEL_DWORD key, const DataBaseQuery* query, void** pValue, ZEL_DWORD* pSize) {
    ZEL_DWORD size = 0;
    void* value;
    int32_t rc = ZEL_AccessDrvDataBase(key, query, 0, NULL, &size);
    if (rc != DBR_MORE_DATA) return rc; /* DBR_NOT_FOUND, DBR_NO_PARAM, ... */
    value = calloc(1, size > 0 ? size : 1);
    if (value == NULL) return DBR_FAILED;
    /* DBR_MORE_DATA promised nothing: this call may still fail. */
    rc = ZEL_AccessDrvDataBase(key, query, size, value, &size);
    if (rc != DBR_OK) {
        free(value);
        return rc;
    }
    *pValue = value;
    *pSize = size; /* an option list leaves the size word as the first call set it */
    return rc;
}

int main(void) {
    int32_t params[PARAM_COUNT];
    DataBaseQuery query;
    DataBaseOptionRecord* sizes;
    void* value = NULL;
    ZEL_DWORD listSize = 0, count, k;
    int32_t rc;
    int failures = 0;

    memset(params, 0, sizeof params);
    memset(&query, 0, sizeof query);
    query.cIntParams = PARAM_COUNT;
    query.pIntParams = params;

    rc = AskDrv(ZELDB_KEY_PAPER_SIZES, &query, &value, &listSize);
    if (rc != DBR_OK) {
        fprintf(stderr, "paper_sizes: key 0x1011 answers %d\n", (int)rc);
        return 1;
    }
    sizes = (DataBaseOptionRecord*)value;
    count = listSize / sizeof(DataBaseOptionRecord);
    printf("zeldb %s: %u paper sizes\n", ZELDB_VERSION, (unsigned)count);
    printf(" code  name                 width x height (mm)\n");
    for (k = 0; k < count; k++) {
        ZEL_DWORD code = sizes[k].dwItem, size = 0;
        int32_t* dims = NULL;
        params[ZELDB_PARAM_PAPER_CODE] = (int32_t)code;
        value = NULL;
        rc = AskDrv(ZELDB_KEY_PAPER_SIZE, &query, &value, &size);
        dims = (int32_t*)value;
        printf("%5u  %-20s ", (unsigned)code, PaperName(code));
        if (rc == DBR_OK && size == 8) {
            printf("%5.1f x %5.1f\n", dims[0] / 100.0, dims[1] / 100.0);
        } else if (rc == DBR_NOT_FOUND) {
            /* No fixed size (the user-defined one): no leaf under this code. */
            printf("  (set by the user)\n");
        } else {
            printf("  key 0x1003 answers %d\n", (int)rc);
            failures++;
        }
        free(dims);
    }
    free(sizes);
    return failures == 0 ? 0 : 1;
}
