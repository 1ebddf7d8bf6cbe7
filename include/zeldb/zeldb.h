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
** The code fragments below (the lines that begin "  |") are compiled, and
** run against the shipped database, by the project's tests.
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
** the library: a call reads no file of its own (on Linux a call that names
** a printer reads the printer store, section 3).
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
**
** zeldb/keys.h names the keys and parameters of the shipped database and
** says, key by key, what it answers, how large, and every integer and
** string parameter that some setting makes it read (so how long pIntParams
** and ppStringParams must be); docs/keys.md lists every key, named or not.
** keys.h also gives ZELDB_LARGEST_ANSWER, the largest answer of any key
** (a buffer that large is never too small), ZELDB_INT_PARAMS_NEEDED and
** ZELDB_STRING_PARAMS_NEEDED, the parameters enough for every key, and
** the keys that read the printer's data or the locale.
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
**            on DBR_MORE_DATA, and on DBR_OK with the number of bytes
**            written, with two exceptions (section 5): an option list
**            leaves it as it was, and the parameter-set record stores 192
**            where it writes 172.  On every other result it keeps what it
**            held.
**
** The caller owns everything it passes; the library allocates nothing
** that outlives the call.  Results (int32_t):
**
**   DBR_OK (0)              the value is in pBuf, its size in *pcbNeeded
**                           (but section 5).
**   DBR_MORE_DATA (2)       pBuf is NULL or cbBuf is below the value's
**                           size; the size is in *pcbNeeded; the buffer is
**                           untouched.  Ask again (section 4).
**   DBR_NOT_FOUND (1)       the key lies outside this function's range
**                           (then nothing at all is read or written, and
**                           pQuery may be anything); or the key exists but
**                           its tree holds no value under these
**                           parameters (no leaf: a switch without the case,
**                           a command sequence key without content).
**   DBR_NO_KEY (3)          the key lies in the range but the database
**                           does not hold it.  DBR_NOT_FOUND therefore
**                           means "not here, or not under these settings",
**                           DBR_NO_KEY "no such datum".
**   DBR_FAILED (-1)         pQuery or pcbNeeded is NULL (for a key in the
**                           range), a memory allocation failed, or the
**                           database is inconsistent.
**   DBR_NO_STRING_PARAM (-2) a string parameter that the key reads under
**                           these settings is missing (its index is not
**                           below cStringParams, or ppStringParams is NULL).
**   DBR_NO_PARAM (-3)       an integer parameter that the key reads under
**                           these settings is missing (index not below
**                           cIntParams, or pIntParams NULL).
**   DBR_NO_PRINTER (-4)     the key reads the printer's spooler data and
**                           the query has no printer (none given, or the
**                           named printer cannot be opened).  Only a key
**                           that keys.h lists as reading the printer's data
**                           can answer it.
**
** ---------------------------------------------------------------------------
** 3. The query record
** ---------------------------------------------------------------------------
**
** hPrinter        an open spooler handle of the printer (Windows), or NULL.
**                 A handle of the caller's is never closed.
** dwReserved      never interpreted.
** cStringParams,  the string parameters: 8-bit, NUL-terminated strings,
** ppStringParams  compared byte for byte with the database's labels (the
**                 shipped labels are ASCII: "BK", "Cleaning", "QXM-2050");
**                 a NULL entry counts as "".  The array may be NULL when
**                 the count is 0.
** cIntParams,     the integer parameters: signed 32-bit numbers, addressed
** pIntParams      by a 0-based index (integer parameter 28 is
**                 pIntParams[28]; zeldb/keys.h names them).  A key needs
**                 every parameter it reads under the query's settings, and
**                 which those are depends on the settings: keys.h gives,
**                 key by key, every parameter that some setting reads.
**                 Pass an array that long, zeros where a parameter does
**                 not matter (ZELDB_INT_PARAMS_NEEDED elements serve every
**                 key).
** pPrinterName    the printer's name, UTF-16 (native byte order), NUL-
**                 terminated, or NULL.  Used only when hPrinter is NULL: the
**                 library opens that printer for the call and closes it
**                 before returning.  A printer that cannot be opened is no
**                 error: the query goes on without a printer.
**
** Naming a printer on Linux: there is no spooler; leave hPrinter NULL and
** name the printer in pPrinterName.  Printers and their data values live in
** the printer store, a text file whose path is the environment variable
** ZELDB_PRINTER_STORE (its format: the README and man 3 zeldb).  The
** library only reads it, afresh at every call that opens a printer by name
** or reads a printer's data; without the variable, or with a store that
** cannot be read, no printer can be opened.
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
**   | DataBaseQuery q = {0};
**   | int32_t params[29] = {0};
**   | DWORD size = 0;
**   | int32_t rc, *value = NULL;
**   | params[ZELDB_PARAM_PAPER_CODE] = 9;     // i28: paper size 9, A4
**   | q.cIntParams = 29;                      // i0 to i28: key 0x1003 reads i28
**   | q.pIntParams = params;
**   | rc = ZEL_AccessDrvDataBase(ZELDB_KEY_PAPER_SIZE, &q, 0, NULL, &size);
**   | if (rc == DBR_MORE_DATA) {              // size is 8 here
**   |     value = (int32_t *)malloc(size);
**   |     rc = ZEL_AccessDrvDataBase(ZELDB_KEY_PAPER_SIZE, &q, size, value, &size);
**   | }
**   | if (rc == DBR_OK)
**   |     printf("%d x %d\n", (int)value[0], (int)value[1]);   // 21000 x 29700
**   | free(value);
**
** How the size is worked out, by kind of key:
**
**   - An ordinary key (every key but the Drv special keys of section 5):
**     its size is the size of the leaf that the walk of its tree reaches,
**     so the walk comes first, sizing call or not.  A parameter that the
**     walk reads must be there already for the sizing call: key 0x1003
**     with 28 integer parameters (i28 missing) answers DBR_NO_PARAM, not
**     DBR_MORE_DATA; so do the other results of the walk (DBR_NOT_FOUND,
**     DBR_NO_STRING_PARAM, DBR_NO_PRINTER).  A computed leaf (a value built
**     at query time: key 0x1004, 0x1032, 0x1033) knows its size without
**     its parameters, so the sizing call answers DBR_MORE_DATA and only the
**     call with the buffer answers DBR_NO_PARAM when they are missing.
**   - An option list (0x100C to 0x1014, 0x1016, 0x1017): 20 bytes a
**     record.  A list of the database's offer (0x100C, 0x100E, 0x1010,
**     0x1011, 0x1012, 0x1014, 0x1016, 0x1017) walks its own key's tree for
**     its items first, as an ordinary key does: 0x1014 with fewer than 10
**     integer parameters and 0x1016 with 9 answer DBR_NO_PARAM.  A list of
**     every item of a category (0x100D, 0x100F, 0x1013) knows its size
**     without any parameter.  The parameter the list varies, its per-item
**     keys and its default entry are read only by the call with the
**     buffer: 0x1010 and 0x1011 with 28 integer parameters are sized, and
**     the call with the buffer answers DBR_NO_PARAM (they vary i28).
**   - A command sequence (0x1018 to 0x101D): every part's walk comes first,
**     then the size, the sum of the parts'; a computed part's parameters
**     are read only by the call with the buffer.
**   - The parameter-set record (0x101E): 192, before any parameter is
**     looked at.
**
** So DBR_MORE_DATA on the sizing call is no promise of DBR_OK on the next:
** the call with the buffer can still answer DBR_NO_PARAM, DBR_NOT_FOUND or
** DBR_FAILED, and a printer's data may change between the two calls.  A
** caller that already has a buffer large enough (ZELDB_LARGEST_ANSWER
** bytes) may skip the sizing call:
**
**   | static unsigned char buf[ZELDB_LARGEST_ANSWER];
**   | int32_t params[ZELDB_INT_PARAMS_NEEDED] = {0};
**   | DataBaseQuery q = {0};
**   | DWORD size = 0;
**   | params[ZELDB_PARAM_MODE] = 1;           // i4, i9, i5, i8, i6 choose the row
**   | params[ZELDB_PARAM_SUB_MODE] = 0;
**   | params[ZELDB_PARAM_MEDIA_TYPE] = 1;
**   | params[ZELDB_PARAM_QUALITY] = 1;
**   | params[ZELDB_PARAM_DIRECTION] = 2;
**   | q.cIntParams = ZELDB_INT_PARAMS_NEEDED;
**   | q.pIntParams = params;
**   | memset(buf, 0, sizeof buf);             // bytes 172 to 191 are not written
**   | if (ZEL_AccessDrvDataBase(0x101E, &q, sizeof buf, buf, &size) == DBR_OK)
**   |     printf("parameter set: %u bytes\n", (unsigned)size);   // 192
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
**   - The order of the records: a list of the database's offer keeps the
**     order its tree gives the items; a list of a category keeps the
**     category's order.  Key 0x1011 lists every paper size, those of key
**     0x1010 among them in 0x1010's order.
**   - The library writes dwItem of every record and the words of the
**     key's row below; it does not clear the buffer, and a word that it
**     does not fill keeps what the buffer held (a buffer straight from
**     malloc keeps garbage in dwInfo2 and dwInfo3): zero the buffer first
**     (calloc, memset).
**   - dwDefault: the default entry's mark on the default item, 0 on the
**     others.  The mark is the database's, passed on unread: the shipped
**     database marks the default ink choice (0x1012, 0x1013) with 2 and
**     every other default with 1.  A list whose default entry has no value
**     under the query's parameters leaves dwDefault as the buffer held it
**     (0x1016 and 0x1017 answer DBR_NOT_FOUND instead).
**   - A failure after the sizing step leaves the records written so far.
**
** The lists (param: the integer parameter whose values are the items, and
** which the per-item keys are asked under; a key 0x5xxx is that internal
** key's answer for the item; default: the key of the default entry):
**
**   key     items                          param  dwInfo1  dwInfo2  dwInfo3  default
**   0x100C  print modes offered            i4     value    0x500C   0x500B   0x5003
**   0x100D  every print mode               i4     value    0x500C   0x500B   0x5003
**   0x100E  media offered                  i5     value    -        -        0x5004
**   0x100F  every medium                   i5     value    -        -        0x5004
**   0x1010  paper sizes with an area       i28    value    0x500E   -        -
**   0x1011  every paper size               i28    value    0x500E   member   -
**   0x1012  inks offered                   i7     value    -        -        0x5002
**   0x1013  every ink                      i7     value    -        -        0x5002
**   0x1014  the option cascade's last level  -    -        -        -        0x500D
**   0x1016  qualities offered              i8     0x5006   0x5007   -        0x5005
**   0x1017  every quality                  -      -        -        -        0x5005
**
**   "value" is the item's value in the database's option table (a string
**   id in the shipped database); 0x500C is a print mode's string id,
**   0x500B its flag, 0x500E a paper size's string id, 0x5006 a quality's
**   level, 0x5007 its ink density offset; "member" is 0 when the paper
**   size is also in key 0x1010's list and 1 when it is not; "-" is a word
**   that the key does not fill: it holds what the buffer held.  The
**   parameters each list reads, its own walk's among them: keys.h.
**
** Command sequences, keys 0x1018 to 0x101D: the command bytes of several
**   parts, concatenated; the usual size protocol (section 4).
** The parameter-set record, key 0x101E: chosen by integer parameters 4, 9,
**   5, 8 and 6 (so cIntParams at least 10).  192 bytes are asked for and
**   stored in the size word on DBR_OK, but 172 are written: bytes 172 to
**   191 keep what the buffer held, as intended.  Clear the buffer first.
**
** ---------------------------------------------------------------------------
** 6. Threads, state and what a call reads
** ---------------------------------------------------------------------------
**
** The library has no state: no initialisation, no handle of its own, no
** global that changes, nothing cached between calls.  Every call runs to
** completion on the caller's thread, takes no lock and touches only the
** read-only database, the caller's record, buffer and size word, and
** memory private to the call.
**
** What a call reads from outside, each time afresh (on Linux; on Windows
** the spooler, the user's locale setting and the clock answer instead):
**   - a call that opens a printer by name, and every read of a printer's
**     data, reads the environment variable ZELDB_PRINTER_STORE and the
**     store it names;
**   - a walk through a locale switch reads the user's country code: the
**     environment variable ZELDB_COUNTRY_CODE, else the LC_TELEPHONE
**     locale named by LC_ALL, LC_TELEPHONE or LANG (a private locale
**     object: the process's locale is neither read nor changed);
**   - a clock leaf reads the local time, and so the time zone (TZ).
** keys.h lists the keys of the shipped database that read the printer's
** data or the locale.
**
** So any number of threads may call any function at the same time,
** provided that no thread changes the environment (setenv, putenv,
** unsetenv, tzset after a change of TZ) while a call may read it: the C
** library does not make getenv safe against a concurrent setenv.  A record
** shared between threads must not change while a call reads it.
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
