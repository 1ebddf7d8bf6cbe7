# The Windows bundle, zeldb-<version>-windows.zip (cpack):
#   x86/ and x64/  zeldb.dll, its MinGW import library, zeldb.def
#   bin/           zeldb.exe and zeldbc.exe (64-bit, this build)
#   include/       the header
#   doc/           README.md, cli.md, description-language.md
#   README.txt, LICENSE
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

install(FILES ${ZELDB_I686_BUILD}/zeldb.dll ${ZELDB_I686_BUILD}/libzeldb.dll.a DESTINATION x86)
install(FILES ${ZELDB_I686_BUILD}/zeldb-i686.def DESTINATION x86 RENAME zeldb.def)
install(TARGETS zeldb RUNTIME DESTINATION x64 ARCHIVE DESTINATION x64)
install(FILES ${PROJECT_SOURCE_DIR}/api/zeldb.def DESTINATION x64)
install(TARGETS zeldb_cli zeldbc RUNTIME DESTINATION bin)
install(FILES ${PROJECT_SOURCE_DIR}/include/zeldb/zeldb.h DESTINATION include/zeldb)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/cli.md
              ${PROJECT_SOURCE_DIR}/docs/description-language.md DESTINATION doc)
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
