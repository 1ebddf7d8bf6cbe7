# The Windows bundle, zeldb-<version>-windows.zip (cpack):
#   x86/ and x64/  zeldb.dll, its import libraries for MSVC (zeldb.lib, made
#                  by llvm-dlltool from the .def file) and MinGW
#                  (libzeldb.dll.a), zeldb.def
#   bin/           zeldb.exe and zeldbc.exe (64-bit, this build), with
#                  version resources
#   include/       the headers
#   lib/cmake/zeldb/  a CMake package: zeldb::zeldb for the architecture
#                  and toolchain of the project that finds it
#   doc/           cli.md, description-language.md, CHANGELOG.md
#   examples/      the example programs
#   README.txt (for Windows users), LICENSE
# This build is the 64-bit one; the 32-bit DLL comes from a nested i686
# build of the same sources (MinSizeRel, the library alone).
include(ExternalProject)
if(NOT ZELDB_BUILD_TOOLS)
  message(FATAL_ERROR "ZELDB_WINDOWS_BUNDLE needs ZELDB_BUILD_TOOLS")
endif()

# The tools without their symbol tables (the DLLs are linked with -s already;
# stripping them afterwards would undo their read-only .rsrc).
target_link_options(zeldb_cli PRIVATE -s)
target_link_options(zeldbc PRIVATE -s)

set(ZELDB_I686_BUILD ${CMAKE_BINARY_DIR}/i686)
ExternalProject_Add(zeldb_dll_i686
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${ZELDB_I686_BUILD}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw-i686.cmake
             -DCMAKE_BUILD_TYPE=MinSizeRel -DZELDB_BUILD_TOOLS=OFF -DZELDB_BUILD_TESTS=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${ZELDB_I686_BUILD} --target zeldb
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${ZELDB_I686_BUILD}/zeldb.dll ${ZELDB_I686_BUILD}/libzeldb.dll.a)

# The programs' version resources, made like the DLLs'.
zeldb_version_resource(zeldb_cli zeldb.exe 1 "zeldb command-line tool")
zeldb_version_resource(zeldbc zeldbc.exe 1 "zeldb description compiler")

# MSVC import libraries, from the .def files by LLVM's dlltool (Debian's
# llvm package): the x64 one from api/zeldb.def; the x86 one from the
# stdcall-decorated .def of the i686 build with --kill-at, so that its
# symbols are the names that MSVC's __stdcall calls reference
# (_ZEL_AccessRootDataBase@20) and each imports the DLL's undecorated name.
find_program(ZELDB_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(ZELDB_MSVC_LIBS ${CMAKE_BINARY_DIR}/msvc)
add_custom_command(
  OUTPUT ${ZELDB_MSVC_LIBS}/x64/zeldb.lib ${ZELDB_MSVC_LIBS}/x86/zeldb.lib
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZELDB_MSVC_LIBS}/x64 ${ZELDB_MSVC_LIBS}/x86
  COMMAND ${ZELDB_LLVM_DLLTOOL} -m i386:x86-64 -d ${PROJECT_SOURCE_DIR}/api/zeldb.def
          -D zeldb.dll -l ${ZELDB_MSVC_LIBS}/x64/zeldb.lib
  COMMAND ${ZELDB_LLVM_DLLTOOL} -m i386 -k -d ${ZELDB_I686_BUILD}/zeldb-i686.def
          -D zeldb.dll -l ${ZELDB_MSVC_LIBS}/x86/zeldb.lib
  DEPENDS ${PROJECT_SOURCE_DIR}/api/zeldb.def zeldb_dll_i686
  COMMENT "Import libraries for MSVC (llvm-dlltool)"
  VERBATIM)
add_custom_target(zeldb_msvc_import_libs ALL
                  DEPENDS ${ZELDB_MSVC_LIBS}/x64/zeldb.lib ${ZELDB_MSVC_LIBS}/x86/zeldb.lib)

# The CMake package of the bundle: one zeldbConfig.cmake for both layouts.
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/bundle/zeldbConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion
                                 ARCH_INDEPENDENT)

install(FILES ${ZELDB_I686_BUILD}/zeldb.dll ${ZELDB_I686_BUILD}/libzeldb.dll.a
              ${ZELDB_MSVC_LIBS}/x86/zeldb.lib DESTINATION x86)
install(FILES ${ZELDB_I686_BUILD}/zeldb-i686.def DESTINATION x86 RENAME zeldb.def)
install(TARGETS zeldb RUNTIME DESTINATION x64 ARCHIVE DESTINATION x64)
install(FILES ${PROJECT_SOURCE_DIR}/api/zeldb.def ${ZELDB_MSVC_LIBS}/x64/zeldb.lib DESTINATION x64)
install(TARGETS zeldb_cli zeldbc RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/include/zeldb/zeldb.h ${PROJECT_SOURCE_DIR}/include/zeldb/keys.h
              ${ZELDB_GENERATED}/zeldb/zeldb_version.h DESTINATION include/zeldb)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/zeldbConfig.cmake
              ${CMAKE_BINARY_DIR}/bundle/zeldbConfigVersion.cmake DESTINATION lib/cmake/zeldb)
install(FILES ${PROJECT_SOURCE_DIR}/docs/cli.md ${PROJECT_SOURCE_DIR}/docs/description-language.md
              ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION doc)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION examples)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${CMAKE_BINARY_DIR}/README.txt
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/README.txt ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zeldb)
set(CPACK_PACKAGE_VENDOR "the zeldb authors")
set(CPACK_PACKAGE_FILE_NAME zeldb-${PROJECT_VERSION}-windows)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)

# The test: make the bundle, look at its listing and its DLLs, and run its
# tools under Wine.
enable_testing()
add_test(NAME windows_bundle
         COMMAND sh ${PROJECT_SOURCE_DIR}/tests/bundle/check_bundle.sh ${CMAKE_BINARY_DIR}
                 ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh)
