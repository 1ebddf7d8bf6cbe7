# cmake --install on Unix: the header, libzeldb.so with its SONAME links, the
# tools, the man pages, a CMake package (find_package(zeldb) gives
# zeldb::zeldb) and zeldb.pc, all under the GNUInstallDirs paths.  The tools
# link the library's objects themselves, so no static library is installed.
include(CMakePackageConfigHelpers)

install(TARGETS zeldb EXPORT zeldbTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/zeldb/zeldb.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zeldb)

if(ZELDB_BUILD_TOOLS)
  install(TARGETS zeldb_cli zeldbc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/zeldb.1 ${PROJECT_SOURCE_DIR}/docs/man/zeldbc.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/zeldb-description.5
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
endif()

set(ZELDB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zeldb)
install(EXPORT zeldbTargets NAMESPACE zeldb:: DESTINATION ${ZELDB_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zeldbConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/zeldbConfig.cmake
                              INSTALL_DESTINATION ${ZELDB_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zeldbConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zeldbConfig.cmake ${PROJECT_BINARY_DIR}/zeldbConfigVersion.cmake
        DESTINATION ${ZELDB_CMAKE_DIR})

# zeldb.pc finds its prefix from its own place (pkg-config's ${pcfiledir}),
# so that an installation moved with --prefix or DESTDIR still works.
set(ZELDB_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(ZELDB_PC_PREFIX ${CMAKE_INSTALL_PREFIX})
  set(ZELDB_PC_LIBDIR ${CMAKE_INSTALL_FULL_LIBDIR})
  set(ZELDB_PC_INCLUDEDIR ${CMAKE_INSTALL_FULL_INCLUDEDIR})
else()
  file(RELATIVE_PATH ZELDB_PC_UP /x/${ZELDB_PC_DIR} /x)
  string(REGEX REPLACE "/$" "" ZELDB_PC_UP "${ZELDB_PC_UP}")
  set(ZELDB_PC_PREFIX "\${pcfiledir}/${ZELDB_PC_UP}")
  set(ZELDB_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(ZELDB_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/zeldb.pc.in ${PROJECT_BINARY_DIR}/zeldb.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zeldb.pc DESTINATION ${ZELDB_PC_DIR})
