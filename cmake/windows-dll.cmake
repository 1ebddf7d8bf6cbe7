# zeldb.dll: the library as a Windows DLL, 32- or 64-bit.
#
# - Exports come from api/zeldb.def only: the seven undecorated names with
#   ordinals 1 to 7.  On i686 the stdcall symbols are decorated (_Name@20);
#   the linker maps the plain names of the .def file onto them.
# - DllInitialize is the entry point itself: no C runtime start-up code is
#   linked, so nothing runs at load time but DllInitialize.
# - Imports: kernel32, winspool and msvcrt.  -nostdlib keeps out the C++
#   runtime, libmingwex and the CRT objects; libgcc is linked statically for
#   the few helpers the compiler may call (64-bit division, stack probes).
# - The library's code is compiled with __USE_MINGW_ANSI_STDIO=0 so that
#   sprintf is msvcrt's and not the static MinGW replacement.
set_target_properties(zeldb PROPERTIES PREFIX "" OUTPUT_NAME zeldb)
target_sources(zeldb PRIVATE ${PROJECT_SOURCE_DIR}/api/zeldb.def)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(ZELDB_DLL_ENTRY _DllInitialize@12)
else()
  set(ZELDB_DLL_ENTRY DllInitialize)
endif()
target_link_options(zeldb PRIVATE -nostdlib -Wl,--entry=${ZELDB_DLL_ENTRY}
                                  -Wl,--enable-stdcall-fixup -Wl,--no-insert-timestamp
                                  $<$<CONFIG:Release,MinSizeRel>:-s>)
target_link_libraries(zeldb PRIVATE kernel32 winspool msvcrt gcc)
foreach(t zeldb_core zeldb_platform)
  target_compile_definitions(${t} PRIVATE __USE_MINGW_ANSI_STDIO=0)
endforeach()
