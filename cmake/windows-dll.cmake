# zeldb.dll: the library as a Windows DLL, 32- or 64-bit.
#
# - Exports come from api/zeldb.def only: the seven undecorated names with
#   ordinals 1 to 7.
# - DllInitialize is the entry point itself: no C runtime start-up code is
#   linked, so nothing runs at load time but DllInitialize.
# - Imports: kernel32, winspool and msvcrt.  -nostdlib keeps out the C++
#   runtime, libmingwex and the CRT objects; libgcc is linked statically for
#   the few helpers the compiler may call (64-bit division, stack probes).
# - The C runtime is msvcrt.dll's alone: MinGW's static C99 printf (which
#   its C++ headers make snprintf) would need the start-up code left out
#   here, so the library formats with msvcrt's _snprintf.
set_target_properties(zeldb PROPERTIES PREFIX "" OUTPUT_NAME zeldb)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # The .def file as the linker needs it on i686: stdcall names decorated
  # (five 32-bit arguments, @20; the entry point's three, @12), and
  # --kill-at to export them undecorated.  The import library is made again
  # by dlltool from the same file, so that it holds the decorated names that
  # 32-bit callers compiled with the header reference (the linker's own
  # would hold the undecorated ones).
  file(READ ${PROJECT_SOURCE_DIR}/api/zeldb.def ZELDB_DEF)
  string(REGEX REPLACE "(ZEL_Access[A-Za-z]+DataBase) @" "\\1@20 @" ZELDB_DEF "${ZELDB_DEF}")
  string(REPLACE "DllInitialize @" "DllInitialize@12 @" ZELDB_DEF "${ZELDB_DEF}")
  file(WRITE ${CMAKE_BINARY_DIR}/zeldb-i686.def "${ZELDB_DEF}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/api/zeldb.def)
  target_sources(zeldb PRIVATE ${CMAKE_BINARY_DIR}/zeldb-i686.def)
  target_link_options(zeldb PRIVATE -Wl,--kill-at)
  add_custom_command(TARGET zeldb POST_BUILD
                     COMMAND ${CMAKE_DLLTOOL} --kill-at -d ${CMAKE_BINARY_DIR}/zeldb-i686.def
                             -D zeldb.dll -l $<TARGET_LINKER_FILE:zeldb>
                     VERBATIM)
  set(ZELDB_DLL_ENTRY _DllInitialize@12)
else()
  target_sources(zeldb PRIVATE ${PROJECT_SOURCE_DIR}/api/zeldb.def)
  set(ZELDB_DLL_ENTRY DllInitialize)
endif()
target_link_options(zeldb PRIVATE -nostdlib -Wl,--entry=${ZELDB_DLL_ENTRY} -Wl,--no-insert-timestamp
                                  $<$<CONFIG:Release,MinSizeRel>:-s>)
target_link_libraries(zeldb PRIVATE kernel32 winspool msvcrt gcc)

# The version resource (VERSIONINFO): file and product version from the
# project version, made by the MinGW resource compiler.  It adds a read-only
# .rsrc section.
enable_language(RC)
math(EXPR ZELDB_DLL_BITS "${CMAKE_SIZEOF_VOID_P} * 8")
# zeldb_version_resource(TARGET FILE TYPE DESCRIPTION): TARGET's version
# resource, TYPE 1 for a program, 2 for a DLL.
function(zeldb_version_resource target file type description)
  set(ZELDB_RC_FILE ${file})
  get_filename_component(ZELDB_RC_NAME ${file} NAME_WE)
  set(ZELDB_RC_FILETYPE ${type})
  set(ZELDB_RC_DESCRIPTION ${description})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/zeldb-version.rc.in
                 ${CMAKE_BINARY_DIR}/version-${file}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/version-${file}.rc)
endfunction()
zeldb_version_resource(zeldb zeldb.dll 2
                       "zeldb printer-model capability database (${ZELDB_DLL_BITS}-bit)")
# GNU ld makes .rsrc writable; resources are read-only, and the DLL keeps no
# writable section but the import address table.
add_custom_command(TARGET zeldb POST_BUILD
                   COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/pe-readonly-rsrc.sh $<TARGET_FILE:zeldb>
                   VERBATIM)

# Size: no compiler identity strings in the DLL's code, and on i686 no DWARF
# unwind tables (.eh_frame), which nothing reads there: the library throws
# no exceptions, and 32-bit Windows unwinds through its own frame-based SEH
# chain.  x64 keeps its unwind data (.pdata/.xdata): Windows needs it to
# unwind through the library's frames, for example when a caller's exception
# handler catches a fault raised inside a call.
set(ZELDB_DLL_SIZE_FLAGS -fno-ident)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  list(APPEND ZELDB_DLL_SIZE_FLAGS -fno-asynchronous-unwind-tables)
endif()
target_compile_options(zeldb_core PRIVATE ${ZELDB_DLL_SIZE_FLAGS})
target_compile_options(zeldb_platform PRIVATE ${ZELDB_DLL_SIZE_FLAGS})
