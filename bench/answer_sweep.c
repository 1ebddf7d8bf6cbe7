/*
** answer_sweep: prints the answer of the shipped library to a broad sweep of
** queries (every key of every family's range under a set of parameter
** variants, each asked without a buffer, with a short buffer and with a
** large one), one line per call: result, size word and the buffer's bytes.
** Two builds that print the same text answer the same.  The large buffer is
** filled with a pattern first, so bytes a call leaves alone show too.
**
** Built for Linux it calls the library it is linked with.  Built for 32-bit
** Windows it is a caller as any other: it loads zeldb.dll with LoadLibrary,
** finds each export by name and by ordinal (both must give the same
** address), and makes every call through a stub that checks the stdcall
** contract: the callee removes its 20 bytes of arguments, so the stack
** pointer is the same before and after, and EBX, ESI, EDI and EBP keep
** their values.  A broken contract, or an export missing, ends the run with
** status 1 and a message on the standard error.
**
** Usage: zeldb_answer_sweep [FILE]   (the standard output without FILE)
*/
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "zeldb/zeldb.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

typedef struct Family {
    const char* name;
    int ordinal;
    const char* exportName;
    ZEL_ACCESS_FN fn;
    DWORD first, last;
} Family;

static Family families[] = {
    {"root", 1, "ZEL_AccessRootDataBase", 0, 0x0001, 0x0FFF},
    {"drv", 2, "ZEL_AccessDrvDataBase", 0, 0x1001, 0x1FFF},
    {"lm", 3, "ZEL_AccessLMDataBase", 0, 0x2001, 0x2FFF},
    {"mnt", 4, "ZEL_AccessMntDataBase", 0, 0x3001, 0x3FFF},
    {"pa", 5, "ZEL_AccessPADataBase", 0, 0x4001, 0x4FFF},
    {"sm", 6, "ZEL_AccessSMDataBase", 0, 0x6001, 0x6FFF},
};
#define FAMILY_COUNT (sizeof families / sizeof families[0])

typedef struct Variant {
    int32_t ints[64];
    DWORD cInts;
    const char* strings[8];
    DWORD cStrings;
} Variant;

#define VARIANT_COUNT 40

#if defined(_WIN32) && defined(__i386__)
/* int32_t CheckedCall(fn, key, query, cbBuf, pBuf, pcbNeeded, int* broken):
** pushes the five arguments, calls fn, and sets *broken when the stack
** pointer moved or a register that the callee must keep changed.  The
** stack pointer is put back either way, so that a broken callee is
** reported rather than crashing the caller. */
__asm__(".text\n"
        "_CheckedCall:\n"
        "    pushl %ebp\n"
        "    movl %esp, %ebp\n"
        "    pushl %ebx\n"
        "    pushl %esi\n"
        "    pushl %edi\n"
        "    movl $0x5EB05EB0, %ebx\n"
        "    movl $0x5ED15ED1, %edi\n"
        "    movl %esp, %esi\n"
        "    pushl 28(%ebp)\n"
        "    pushl 24(%ebp)\n"
        "    pushl 20(%ebp)\n"
        "    pushl 16(%ebp)\n"
        "    pushl 12(%ebp)\n"
        "    call *8(%ebp)\n"
        "    xorl %ecx, %ecx\n"
        "    cmpl %esp, %esi\n"
        "    setne %cl\n"
        "    cmpl $0x5EB05EB0, %ebx\n"
        "    setne %dl\n"
        "    orb %dl, %cl\n"
        "    cmpl $0x5ED15ED1, %edi\n"
        "    setne %dl\n"
        "    orb %dl, %cl\n"
        "    leal -12(%ebp), %edx\n"
        "    cmpl %edx, %esi\n"
        "    setne %dl\n"
        "    orb %dl, %cl\n"
        "    movl %esi, %esp\n"
        "    movl 32(%ebp), %edx\n"
        "    movl %ecx, (%edx)\n"
        "    popl %edi\n"
        "    popl %esi\n"
        "    popl %ebx\n"
        "    popl %ebp\n"
        "    ret\n");
int32_t CheckedCall(ZEL_ACCESS_FN fn, DWORD key, const DataBaseQuery* q, DWORD cbBuf, void* pBuf,
                    DWORD* pcbNeeded, int* broken);
#endif

static long brokenCalls;

static int32_t Ask(const Family* f, DWORD key, const DataBaseQuery* q, DWORD cbBuf, void* pBuf,
                   DWORD* pcbNeeded) {
#if defined(_WIN32) && defined(__i386__)
    int broken = 0;
    const int32_t rc = CheckedCall(f->fn, key, q, cbBuf, pBuf, pcbNeeded, &broken);
    if (broken && brokenCalls++ == 0)
        fprintf(stderr, "%s(0x%04X): the stdcall contract is broken (stack pointer or a "
                        "callee-saved register changed)\n",
                f->exportName, (unsigned)key);
    return rc;
#else
    return f->fn(key, q, cbBuf, pBuf, pcbNeeded);
#endif
}

#ifdef _WIN32
/* The DLL's exports, by name and by ordinal; 0 when one is missing or the
** two differ. */
static int BindExports(void) {
    HMODULE dll = LoadLibraryA("zeldb.dll");
    size_t i;
    if (dll == NULL) {
        fprintf(stderr, "LoadLibrary(zeldb.dll) failed: error %lu\n", (unsigned long)GetLastError());
        return 0;
    }
    for (i = 0; i < FAMILY_COUNT; i++) {
        FARPROC byName = GetProcAddress(dll, families[i].exportName);
        FARPROC byOrdinal = GetProcAddress(dll, MAKEINTRESOURCEA(families[i].ordinal));
        if (byName == NULL || byName != byOrdinal) {
            fprintf(stderr, "%s: %s by name, %s by ordinal %d\n", families[i].exportName,
                    byName ? "found" : "not found", byOrdinal ? "found" : "not found",
                    families[i].ordinal);
            if (byName && byOrdinal) fprintf(stderr, "  (two different addresses)\n");
            return 0;
        }
        families[i].fn = (ZEL_ACCESS_FN)(void (*)(void))byName;
    }
    if (GetProcAddress(dll, "DllInitialize") != GetProcAddress(dll, MAKEINTRESOURCEA(7)) ||
        GetProcAddress(dll, MAKEINTRESOURCEA(7)) == NULL ||
        GetProcAddress(dll, MAKEINTRESOURCEA(8)) != NULL) {
        fprintf(stderr, "DllInitialize is not ordinal 7, or there is an ordinal 8\n");
        return 0;
    }
    return 1;
}
#else
static int BindExports(void) {
    static const ZEL_ACCESS_FN linked[] = {ZEL_AccessRootDataBase, ZEL_AccessDrvDataBase,
                                           ZEL_AccessLMDataBase,   ZEL_AccessMntDataBase,
                                           ZEL_AccessPADataBase,   ZEL_AccessSMDataBase};
    size_t i;
    for (i = 0; i < FAMILY_COUNT; i++) families[i].fn = linked[i];
    return 1;
}
#endif

static void Dump(FILE* out, const char* fam, DWORD key, int v, const char* how, int32_t rc,
                 DWORD need, const uint8_t* buf, DWORD n) {
    DWORD i;
    fprintf(out, "%s %04X v%d %s rc=%d need=%u", fam, (unsigned)key, v, how, (int)rc,
            (unsigned)need);
    if (buf) {
        fputc(' ', out);
        for (i = 0; i < n; i++) fprintf(out, "%02X", buf[i]);
    }
    fputc('\n', out);
}

/* Parameter variants: the items of the shipped categories on the
** parameters that select them, short records, string labels. */
static void MakeVariants(Variant* variants) {
    static const int32_t p28[] = {11, 9,   8,  13,  12,  1,   5,   3,   260, 261,
                                  66, 257, 24, 262, 272, 273, 274, 256, 0,   -1};
    static const int32_t p5[] = {1, 271, 277, 261, 259, 273, 258, 2, 263, 383};
    static const char* const labels[] = {"", "BK", "CL", "bk", "PH", "XX"};
    int a, i;
    for (a = 0; a < VARIANT_COUNT; a++) {
        Variant* v = &variants[a];
        memset(v, 0, sizeof *v);
        v->cInts = 31;
        for (i = 0; i < 31; i++) v->ints[i] = (i * 7 + a) % 5;
        v->ints[4] = 1 + a % 3;
        v->ints[9] = a % 2;
        v->ints[5] = p5[a % 10];
        v->ints[8] = 1 + a % 5;
        v->ints[6] = 1 + a % 2;
        v->ints[28] = p28[a % 20];
        v->ints[7] = (a % 2) ? 4 : 7;
        v->ints[20] = a % 4;
        v->ints[29] = 21000 + a;
        v->ints[30] = 29700 - a;
        v->ints[0] = a % 3;
        v->ints[1] = a % 4;
        v->ints[2] = 0x1000 * (a % 16) + a;
        v->cStrings = 5;
        for (i = 0; i < 5; i++) v->strings[i] = labels[(a + i) % 6];
        if (a == 37) v->cInts = 28;
        if (a == 38) v->cInts = 9;
        if (a == 39) v->cStrings = 0;
    }
}

/* One key under every variant: without a buffer, one byte short, and with
** a large buffer.  Returns 0 when the key is not in the directory. */
static int SweepKey(FILE* out, const Family* f, DWORD key, const Variant* variants) {
    static uint8_t buf[8192];
    int vi;
    for (vi = 0; vi < VARIANT_COUNT; vi++) {
        const Variant* v = &variants[vi];
        const DataBaseQuery q = {NULL, 0, v->cStrings, v->strings, v->cInts, v->ints, NULL};
        DWORD need = 0xDEADBEEF, need2 = 0xDEADBEEF, need3 = 0xDEADBEEF, show;
        int32_t rc = Ask(f, key, &q, 0, NULL, &need), rc2, rc3;
        if (rc == DBR_NO_KEY && vi > 0) continue;
        Dump(out, f->name, key, vi, "null", rc, need, NULL, 0);
        if (rc == DBR_NO_KEY) return 0;
        if (rc == DBR_MORE_DATA && need > 0 && need < sizeof buf) {
            memset(buf, 0xA5, sizeof buf);
            rc2 = Ask(f, key, &q, need - 1, buf, &need2);
            Dump(out, f->name, key, vi, "short", rc2, need2, buf, need + 8);
        }
        memset(buf, 0xA5, sizeof buf);
        rc3 = Ask(f, key, &q, 4096, buf, &need3);
        show = (rc == DBR_MORE_DATA && need < 4096 ? need : 64) + 8;
        Dump(out, f->name, key, vi, "full", rc3, need3, buf, show);
    }
    return 1;
}

int main(int argc, char** argv) {
    static Variant variants[VARIANT_COUNT];
    FILE* out = stdout;
    size_t f;
    DWORD key;
    if (argc > 2) {
        fprintf(stderr, "usage: zeldb_answer_sweep [FILE]\n");
        return 2;
    }
    if (argc == 2 && (out = fopen(argv[1], "wb")) == NULL) {
        perror(argv[1]);
        return 1;
    }
#ifdef _WIN32
    if (out == stdout) _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (!BindExports()) return 1;
    MakeVariants(variants);
    for (f = 0; f < FAMILY_COUNT; f++)
        for (key = families[f].first; key <= families[f].last; key++)
            SweepKey(out, &families[f], key, variants);
    if (fclose(out) != 0) {
        perror("zeldb_answer_sweep: writing the answers");
        return 1;
    }
    if (brokenCalls > 0) {
        fprintf(stderr, "%ld calls broke the stdcall contract\n", brokenCalls);
        return 1;
    }
    return 0;
}
