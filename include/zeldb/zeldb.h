/*
** zeldb.h - the public C interface of zeldb, a printer-model capability
** database.  This header is the interface's manual.
**
** Invariants kept here: the six query functions and DllInitialize keep
** their names, argument lists, calling convention and (on Windows) their
** ordinals 1 to 7; DataBaseQuery keeps its seven fields in their order and
** DataBaseOptionRecord its five 32-bit words; the header compiles without
** a warning as C89, C99, C11, C17, C23 and C++98 to C++20.
**
** ---------------------------------------------------------------------------
** 1. What it is
** ---------------------------------------------------------------------------
**
** The parts of a printer driver package (the driver and its user interface,
** the language and status monitors, the maintenance tool) do not hard-code
** what a printer model can do or which command bytes it needs: they ask
** this library.  Each part asks through the function of its database
** family, with a 16-bit key that names the datum, a query record that
** carries the printer and the current settings, and a buffer of its own.
** The answer is the value that applies under those settings: a number or a
** list of numbers, a text, a byte string, a printer command sequence, or a
** record assembled from several of these.  The database is compiled into
** the library; nothing is read from disk but, on Linux, the printer store
** (section 8).
**
** The families, their functions and their keys (only the low 16 bits of a
** key count; both bounds are included):
**
**   Root  ZEL_AccessRootDataBase  0x0001-0x0FFF  facts about the driver
**         package as a whole: the database version (key 0x0002, a text),
**         the file names of the package's parts, the names of the printer's
**         spooler data values (key 0x0008 by number, key 0x0012 by status
**         code).
**   Drv   ZEL_AccessDrvDataBase   0x1001-0x1FFF  the printer driver and its
**         user interface: paper sizes (0x1003 width and height, 0x1001
**         printable area, 0x1002 margins), resolutions, print modes, media,
**         inks and qualities, and the driver's special keys: option lists
**         (0x100C to 0x1014, 0x1016, 0x1017; section 5), printer command
**         sequences (0x1018 to 0x101D) and the 192-byte parameter-set
**         record (0x101E).
**   LM    ZEL_AccessLMDataBase    0x2001-0x2FFF  the language monitor: the
**         status display of ink cartridges, which models the database
**         describes, status classes, the monitor's files.
**   Mnt   ZEL_AccessMntDataBase   0x3001-0x3FFF  the maintenance tool: its
**         menu, its sequences and the command texts it sends.
**   PA    ZEL_AccessPADataBase    0x4001-0x4FFF  paper sources, the media
**         that each takes and the paper paths, with their settings.
**   SM    ZEL_AccessSMDataBase    0x6001-0x6FFF  the status monitor's
**         settings.
**
** Keys 0x5000 to 0x5FFF are internal (the library asks them itself while
** answering a Drv key), and so are the first key of each block (0x0000,
** 0x1000, ...) and every key from 0x7000 up: no function answers them.
** zeldb/keys.h names the keys and parameters of the shipped database, with
** what each holds.
**
** ---------------------------------------------------------------------------
** 2. The contract of the six query functions
** ---------------------------------------------------------------------------
**
**   int32_t ZEL_AccessXxxDataBase(DWORD dwKey, const DataBaseQuery *pQuery,
**                                 DWORD cbBuf, void *pBuf, DWORD *pcbNeeded);
**
** dwKey      the key; only its low 16 bits count (0x00011003 is 0x1003).
** pQuery     the query record (section 3).  Read only, only during the
**            call; the library keeps no pointer to it, its arrays or its
**            strings once the call has returned.
** cbBuf      the size of the buffer in bytes.
** pBuf       the caller's buffer, or NULL to ask for the size.  Written
**            on DBR_OK, never beyond the value's size, whatever cbBuf says;
**            an option list or a command sequence (section 5) that fails
**            after the sizing step may leave part of its value in it.
** pcbNeeded  the size word, the caller's.  Written with the value's size
**            on DBR_MORE_DATA, and with the number of bytes written on
**            DBR_OK (except by the option lists: section 5).  On every
**            other result it keeps what it held.
**
** The caller owns everything it passes; the library allocates nothing
** that outlives the call.  Results (int32_t):
**
**   DBR_OK (0)              the value is in pBuf, its size in *pcbNeeded.
**   DBR_MORE_DATA (2)       pBuf is NULL or cbBuf is below the value's
**                           size; the size is in *pcbNeeded; the buffer is
**                           untouched.  Ask again (section 4).
**   DBR_NOT_FOUND (1)       the key lies outside this function's range
**                           (then nothing at all is read or written, and
**                           pQuery may be anything); or the key exists but
**                           its tree holds no value under these
**                           parameters (no leaf: a switch without the case,
**                           an option list whose default is missing, a
**                           command sequence key without content).
**   DBR_NO_KEY (3)          the key lies in the range but the database
**                           does not hold it.  DBR_NOT_FOUND therefore
**                           means "not here, or not under these settings",
**                           DBR_NO_KEY "no such datum".
**   DBR_FAILED (-1)         pQuery or pcbNeeded is NULL (for a key in the
**                           range), a memory allocation failed, or the
**                           database is inconsistent.
**   DBR_NO_STRING_PARAM (-2) a string parameter that the key's tree reads
**                           is missing (its index is not below
**                           cStringParams, or ppStringParams is NULL).
**   DBR_NO_PARAM (-3)       an integer parameter that the key needs is
**                           missing (index not below cIntParams, or
**                           pIntParams NULL).
**   DBR_NO_PRINTER (-4)     the key reads the printer's spooler data and
**                           the query has no printer (none given, or the
**                           named printer cannot be opened).
**
** A size is always worked out first: a call without a buffer answers
** DBR_MORE_DATA with the size even where the call with a buffer will then
** fail (a missing parameter, a missing parameter-set row).
**
** ---------------------------------------------------------------------------
** 3. The query record
** ---------------------------------------------------------------------------
**
** hPrinter        an open spooler handle of the printer (Windows), or NULL.
**                 On Linux there is no spooler: leave it NULL and name the
**                 printer instead.  A handle of the caller's is never
**                 closed.
** dwReserved      never interpreted.
** cStringParams,  the string parameters: 8-bit, NUL-terminated strings,
** ppStringParams  compared byte for byte with the database's labels (the
**                 shipped labels are ASCII: "BK", "Cleaning", "QXM-2050");
**                 a NULL entry counts as "".  The array may be NULL when
**                 the count is 0.
** cIntParams,     the integer parameters: signed 32-bit numbers, addressed
** pIntParams      by a 0-based index (integer parameter 28 is
**                 pIntParams[28]; zeldb/keys.h names them).  A key needs
**                 the parameters its tree reads: pass an array that is
**                 long enough, zeros where a parameter does not matter.
** pPrinterName    the printer's name, UTF-16 (native byte order), NUL-
**                 terminated, or NULL.  Used only when hPrinter is NULL: the
**                 library opens that printer for the call and closes it
**                 before returning.  A printer that cannot be opened is no
**                 error: the query goes on without a printer.
**
** Zero the record (memset, or = {0}) and set what you need.  The library
** never writes to it.
**
** ---------------------------------------------------------------------------
** 4. Values, and the two-call size protocol
** ---------------------------------------------------------------------------
**
** Numbers arrive as 32-bit little-endian integers, one per element, however
** narrow the database stores them: a width and a height are 8 bytes.  Texts
** arrive as UTF-16LE with a terminating 0 unit, and the size counts it
** ("1.32" is 10 bytes): each 8-bit character of the database becomes one
** unit.  Byte strings (command bytes, key 0x300B's texts) arrive as they
** are, without a terminator.  A buffer larger than the value keeps its
** bytes beyond the value.
**
** Ask for the size, then for the value:
**
**     DataBaseQuery q = {0};
**     int32_t params[29] = {0};
**     DWORD size = 0;
**     int32_t rc, *value;
**     params[28] = 9;                       paper-size code 9
**     q.cIntParams = 29;
**     q.pIntParams = params;
**     rc = ZEL_AccessDrvDataBase(0x1003, &q, 0, NULL, &size);
**     if (rc == DBR_MORE_DATA) {
**         value = malloc(size);             size is 8 here
**         rc = ZEL_AccessDrvDataBase(0x1003, &q, size, value, &size);
**     }
**     if (rc == DBR_OK) ...                 value[0] 21000, value[1] 29700
**
** DBR_MORE_DATA on the sizing call is no promise of DBR_OK on the next: the
** call with the buffer can still answer DBR_NO_PARAM, DBR_NOT_FOUND,
** DBR_FAILED or DBR_NO_PRINTER (the size is worked out before parameters
** and the printer are looked at), and a printer's data may change between
** the two calls.  A caller that already has a buffer large enough may skip
** the sizing call.
**
** ---------------------------------------------------------------------------
** 5. Drv special keys
** ---------------------------------------------------------------------------
**
** Option lists, keys 0x100C to 0x1014, 0x1016 and 0x1017: an array of
** DataBaseOptionRecord, 20 bytes each, from the start of the buffer.
**   - The size word: DBR_MORE_DATA stores 20 times the number of items;
**     DBR_OK leaves the size word as it was.  So size first: the number of
**     records is the size from DBR_MORE_DATA divided by 20.
**   - The library writes dwItem of every record and the words of the
**     key's row below; it does not clear the buffer, and a word that it
**     does not fill keeps what the buffer held (a buffer straight from
**     malloc keeps garbage in dwInfo2 and dwInfo3): zero the buffer first
**     (calloc, memset).
**   - dwDefault is the database's mark (1 or 2) on the default item and 0
**     on the others.
**   - A failure after the sizing step leaves the records written so far.
**
**   key     items (integer parameter)      dwInfo1   dwInfo2   dwInfo3  dwDefault
**   0x100C  print modes offered (4)        value     0x500C    0x500B   yes
**   0x100D  every print mode (4)           value     0x500C    0x500B   yes
**   0x100E  media offered (5)              value     -         -        yes
**   0x100F  every medium (5)               value     -         -        yes
**   0x1010  paper sizes with an area (28)  value     0x500E    -        -
**   0x1011  every paper size (28)          value     0x500E    member   -
**   0x1012  inks offered (7)               value     -         -        yes
**   0x1013  every ink (7)                  value     -         -        yes
**   0x1014  the option cascade's last level -        -         -        yes
**   0x1016  qualities offered (8)          0x5006    0x5007    -        yes
**   0x1017  every quality                  -         -         -        yes
**
**   "value" is the item's value in the database's option table (a string
**   id in the shipped database); a key 0x5xxx is that internal key's
**   answer for the item (0x500C a print mode's string id, 0x500B its flag,
**   0x500E a paper size's string id, 0x5006 a quality's level, 0x5007 its
**   ink density offset); "member" is 0 when the paper size is also in
**   key 0x1010's list and 1 when it is not; "-" is a word that the key
**   does not fill: it holds 0 or what the buffer held.  Keys
**   0x100C and 0x100D need integer parameter 4 in the query (cIntParams
**   above 4), keys 0x1010 and 0x1011 parameter 28 and key 0x1016
**   parameter 8: without it they answer DBR_NO_PARAM.  Keys 0x1016 and
**   0x1017 answer DBR_NOT_FOUND when the database holds no default under
**   the query's parameters; the others then answer DBR_OK and leave
**   dwDefault alone.
**
** Command sequences, keys 0x1018 to 0x101D: the command bytes of several
**   parts, concatenated; the usual size protocol.
** The parameter-set record, key 0x101E: 192 bytes are asked for and
**   reported, 172 are written (bytes 172 to 191 keep the buffer's bytes).
**
** ---------------------------------------------------------------------------
** 6. Threads and state
** ---------------------------------------------------------------------------
**
** The library has no state: no initialisation, no handle of its own, no
** global that changes, nothing cached between calls.  Every call runs to
** completion on the caller's thread, takes no lock and touches only the
** read-only database, the caller's record, buffer and size word, and
** memory private to the call; any number of threads may call any function
** at the same time.  A record shared between threads must not change while
** a call reads it.
**
** ---------------------------------------------------------------------------
** 7. Types, versions and building
** ---------------------------------------------------------------------------
**
** On Windows the functions use WINAPI (stdcall on 32-bit x86) and
** <windows.h>'s DWORD, HANDLE, WCHAR and BOOL; link zeldb.lib (MSVC) or
** libzeldb.dll.a (MinGW) and ship zeldb.dll.  Elsewhere the header defines
** the Windows names it uses as global types: DWORD (uint32_t) and HANDLE
** (void *).  A program that defines those names itself (a Windows
** compatibility layer) defines ZELDB_NO_WIN32_TYPES before including this
** header: the declarations below use ZEL_DWORD and ZEL_HANDLE, which stay
** defined, and only the global DWORD and HANDLE are left out.
**
** On Linux the library comes as libzeldb.so.1 and, from a build with
** BUILD_SHARED_LIBS=OFF, as libzeldb.a; it needs no C++ runtime.
**
** ZELDB_VERSION (a text such as "1.0.0"), ZELDB_VERSION_MAJOR, _MINOR and _PATCH
** (zeldb/zeldb_version.h) give the version of the library the program was
** built against; the database's own version is Root key 0x0002.
*/
#ifndef ZELDB_ZELDB_H
#define ZELDB_ZELDB_H

#include <stdint.h>

#include <zeldb/zeldb_version.h>

#ifdef _WIN32
#include <windows.h>
typedef DWORD ZEL_DWORD;
typedef HANDLE ZEL_HANDLE;
typedef WCHAR ZEL_WCHAR;
typedef BOOL ZEL_BOOL;
#define ZEL_API WINAPI
#define ZEL_EXPORT
#else
typedef uint32_t ZEL_DWORD;
typedef void* ZEL_HANDLE;
#if defined(__cplusplus) && __cplusplus >= 201103L
typedef char16_t ZEL_WCHAR;
#else
typedef uint16_t ZEL_WCHAR; /* the same 16-bit unit as C11's char16_t */
#endif
typedef int32_t ZEL_BOOL;
#ifndef ZELDB_NO_WIN32_TYPES
typedef ZEL_DWORD DWORD;
typedef ZEL_HANDLE HANDLE;
#endif
#define ZEL_API
#if defined(__GNUC__) || defined(__clang__)
#define ZEL_EXPORT __attribute__((visibility("default")))
#else
#define ZEL_EXPORT
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes (section 2). */
enum {
    DBR_OK = 0,
    DBR_NOT_FOUND = 1,
    DBR_MORE_DATA = 2,
    DBR_NO_KEY = 3,
    DBR_FAILED = -1,
    DBR_NO_STRING_PARAM = -2,
    DBR_NO_PARAM = -3,
    DBR_NO_PRINTER = -4
};

/* The query record (section 3).  Natural alignment: on a 32-bit target it is
** exactly seven 32-bit words, on a 64-bit one 48 bytes. */
typedef struct DataBaseQuery {
    ZEL_HANDLE hPrinter;               /* open spooler handle, or NULL        */
    ZEL_DWORD dwReserved;              /* never interpreted                   */
    ZEL_DWORD cStringParams;           /* number of string parameters         */
    const char* const* ppStringParams; /* NUL-terminated; a NULL entry is ""  */
    ZEL_DWORD cIntParams;              /* number of integer parameters        */
    const int32_t* pIntParams;         /* signed 32-bit integer parameters    */
    const ZEL_WCHAR* pPrinterName;     /* UTF-16; opened when hPrinter is NULL */
} DataBaseQuery;

/* One record of an option list (section 5): five 32-bit words, 20 bytes. */
typedef struct DataBaseOptionRecord {
    ZEL_DWORD dwItem;    /* the item (a value of the list's parameter)      */
    ZEL_DWORD dwInfo1;   /* facts about the item, by key (section 5);       */
    ZEL_DWORD dwInfo2;   /*   a word that the key does not fill keeps       */
    ZEL_DWORD dwInfo3;   /*   what the buffer held                          */
    ZEL_DWORD dwDefault; /* the default mark on the default item, else 0    */
} DataBaseOptionRecord;

/* The type of each query function. */
typedef int32_t(ZEL_API* ZEL_ACCESS_FN)(ZEL_DWORD dwKey, const DataBaseQuery* pQuery,
                                        ZEL_DWORD cbBuf, void* pBuf, ZEL_DWORD* pcbNeeded);

/* The six query functions: the contract of section 2, each for its family's
** keys (section 1).  ZEL_AccessDrvDataBase also answers the special keys of
** section 5. */
ZEL_EXPORT int32_t ZEL_API ZEL_AccessRootDataBase(ZEL_DWORD dwKey, const DataBaseQuery* pQuery,
                                                  ZEL_DWORD cbBuf, void* pBuf,
                                                  ZEL_DWORD* pcbNeeded);
ZEL_EXPORT int32_t ZEL_API ZEL_AccessDrvDataBase(ZEL_DWORD dwKey, const DataBaseQuery* pQuery,
                                                 ZEL_DWORD cbBuf, void* pBuf, ZEL_DWORD* pcbNeeded);
ZEL_EXPORT int32_t ZEL_API ZEL_AccessLMDataBase(ZEL_DWORD dwKey, const DataBaseQuery* pQuery,
                                                ZEL_DWORD cbBuf, void* pBuf, ZEL_DWORD* pcbNeeded);
ZEL_EXPORT int32_t ZEL_API ZEL_AccessMntDataBase(ZEL_DWORD dwKey, const DataBaseQuery* pQuery,
                                                 ZEL_DWORD cbBuf, void* pBuf, ZEL_DWORD* pcbNeeded);
ZEL_EXPORT int32_t ZEL_API ZEL_AccessPADataBase(ZEL_DWORD dwKey, const DataBaseQuery* pQuery,
                                                ZEL_DWORD cbBuf, void* pBuf, ZEL_DWORD* pcbNeeded);
ZEL_EXPORT int32_t ZEL_API ZEL_AccessSMDataBase(ZEL_DWORD dwKey, const DataBaseQuery* pQuery,
                                                ZEL_DWORD cbBuf, void* pBuf, ZEL_DWORD* pcbNeeded);

/* The module entry point (Windows calls it when the DLL is loaded): ignores
** its arguments, initialises nothing and returns TRUE (1).  A program has
** no reason to call it. */
ZEL_EXPORT ZEL_BOOL ZEL_API DllInitialize(ZEL_HANDLE hModule, ZEL_DWORD dwReason, void* pReserved);

#ifdef __cplusplus
}
#endif

#endif /* ZELDB_ZELDB_H */
