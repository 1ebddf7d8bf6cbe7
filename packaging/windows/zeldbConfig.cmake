# zeldbConfig.cmake of the Windows bundle: find_package(zeldb) with the
# bundle's folder in CMAKE_PREFIX_PATH (or zeldb_DIR set to this folder)
# gives the imported target zeldb::zeldb:
#   - the DLL of the project's architecture: x64/zeldb.dll for a 64-bit
#     build, x86/zeldb.dll for a 32-bit one;
#   - the import library of the project's toolchain: zeldb.lib for MSVC
#     (and clang-cl), libzeldb.dll.a for MinGW;
#   - the headers' folder (#include <zeldb/zeldb.h>).
# A program that runs needs zeldb.dll beside it (or on the PATH):
#   add_custom_command(TARGET app POST_BUILD COMMAND ${CMAKE_COMMAND} -E
#       copy_if_different $<TARGET_FILE:zeldb::zeldb> $<TARGET_FILE_DIR:app>)
get_filename_component(_zeldb_root "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_zeldb_arch x64)
elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(_zeldb_arch x86)
else()
  set(zeldb_FOUND FALSE)
  set(zeldb_NOT_FOUND_MESSAGE "zeldb: enable C or C++ in the project before find_package(zeldb)")
  return()
endif()
if(MINGW)
  set(_zeldb_implib "${_zeldb_root}/${_zeldb_arch}/libzeldb.dll.a")
else()
  set(_zeldb_implib "${_zeldb_root}/${_zeldb_arch}/zeldb.lib")
endif()

if(NOT TARGET zeldb::zeldb)
  add_library(zeldb::zeldb SHARED IMPORTED)
  set_target_properties(zeldb::zeldb PROPERTIES
    IMPORTED_LOCATION "${_zeldb_root}/${_zeldb_arch}/zeldb.dll"
    IMPORTED_IMPLIB "${_zeldb_implib}"
    INTERFACE_INCLUDE_DIRECTORIES "${_zeldb_root}/include")
endif()
unset(_zeldb_root)
unset(_zeldb_arch)
unset(_zeldb_implib)
