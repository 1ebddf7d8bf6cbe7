# cmake --install on Unix, under the GNUInstallDirs paths, in three
# components, split as a distribution splits its packages:
#   runtime      the shared library alone: libzeldb.so.1.0.0 and its SONAME
#                link libzeldb.so.1
#   tools        zeldb and zeldbc, their man pages, LICENSE and CHANGELOG.md
#   development  the headers, libzeldb.so (or libzeldb.a), the CMake package,
#                zeldb.pc, zeldb(3), the examples, LICENSE and CHANGELOG.md
# (cmake --install BUILD --component development).  The tools link the
# library's objects themselves and need neither component of the library.
#
# The CMake package: a shared build gives zeldb::zeldb (zeldbTargets.cmake),
# a static one zeldb::zeldb_static (zeldbStaticTargets.cmake), so that both
# builds install side by side into one prefix; zeldbConfig.cmake reads
# whichever is there.  The build folder holds the same package
# (-Dzeldb_DIR=BUILD).
include(CMakePackageConfigHelpers)

if(ZELDB_LIBRARY_TYPE STREQUAL "STATIC")
  set(ZELDB_EXPORT zeldbStaticTargets)
  set_target_properties(zeldb PROPERTIES EXPORT_NAME zeldb_static)
else()
  set(ZELDB_EXPORT zeldbTargets)
endif()
install(TARGETS zeldb EXPORT ${ZELDB_EXPORT}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
                NAMELINK_COMPONENT development
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/include/zeldb/zeldb.h ${PROJECT_SOURCE_DIR}/include/zeldb/keys.h
              ${ZELDB_GENERATED}/zeldb/zeldb_version.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zeldb COMPONENT development)

if(ZELDB_BUILD_TOOLS)
  install(TARGETS zeldb_cli zeldbc RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/zeldb.1 ${PROJECT_SOURCE_DIR}/docs/man/zeldbc.1
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/zeldb-description.5
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man5 COMPONENT tools)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tools)
endif()

# The API's man page: zeldb(3), and one page per function and type that
# sources it (.so), so that `man ZEL_AccessDrvDataBase` finds it.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/man/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man3
        COMPONENT development FILES_MATCHING PATTERN "*.3")
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
        COMPONENT development)

set(ZELDB_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zeldb)
install(EXPORT ${ZELDB_EXPORT} NAMESPACE zeldb:: DESTINATION ${ZELDB_CMAKE_DIR}
        COMPONENT development)
export(EXPORT ${ZELDB_EXPORT} NAMESPACE zeldb:: FILE ${PROJECT_BINARY_DIR}/${ZELDB_EXPORT}.cmake)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zeldbConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/zeldbConfig.cmake
                              INSTALL_DESTINATION ${ZELDB_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zeldbConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zeldbConfig.cmake ${PROJECT_BINARY_DIR}/zeldbConfigVersion.cmake
        DESTINATION ${ZELDB_CMAKE_DIR} COMPONENT development)

# zeldb.pc names the prefix literally (prefix=/usr), so that pkg-config
# recognises the system's own folders and leaves -I/usr/include and
# -L/usr/lib out, and PKG_CONFIG_SYSROOT_DIR applies.  The prefix is the one
# of the installation itself (cmake --install --prefix), not the one of the
# configuration: the file is written when the install runs, into the build
# folder, and then installed like any file (DESTDIR applies as usual).
set(ZELDB_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(ZELDB_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(ZELDB_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(ZELDB_PC_PREFIX "@CMAKE_INSTALL_PREFIX@") # filled in when the install runs
configure_file(${PROJECT_SOURCE_DIR}/cmake/zeldb.pc.in ${PROJECT_BINARY_DIR}/zeldb.pc.in @ONLY)
install(CODE "configure_file(\"${PROJECT_BINARY_DIR}/zeldb.pc.in\" \"${PROJECT_BINARY_DIR}/zeldb.pc\" @ONLY)"
        COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/zeldb.pc DESTINATION ${ZELDB_PC_DIR} COMPONENT development)
