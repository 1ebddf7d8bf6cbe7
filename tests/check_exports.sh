#!/bin/sh
# Checks the shipped shared library: it defines exactly the seven exported
# names, and needs nothing of the C++ runtime (no libstdc++, no operator new,
# no exception machinery).
set -eu
lib=$1
expected="DllInitialize
ZEL_AccessDrvDataBase
ZEL_AccessLMDataBase
ZEL_AccessMntDataBase
ZEL_AccessPADataBase
ZEL_AccessRootDataBase
ZEL_AccessSMDataBase"
actual=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVW]$/ {print $3}' | sort)
if [ "$actual" != "$expected" ]; then
    echo "exports differ from the seven names:" >&2
    echo "$actual" >&2
    exit 1
fi
if readelf -d "$lib" | grep -q 'NEEDED.*libstdc++'; then
    echo "the library needs libstdc++" >&2
    exit 1
fi
bad=$(nm -D --undefined-only "$lib" | awk '{print $2}' | grep -E '^(_Zn|_Zd|__cxa_|__gxx_|_ZSt|_ZNSt)' | grep -v '^__cxa_finalize@' || true)
if [ -n "$bad" ]; then
    echo "the library uses the C++ runtime: $bad" >&2
    exit 1
fi
echo "exports: 7 names, no C++ runtime"
