# A Windows tools build (MinGW) takes CLI11 and nlohmann-json, both
# header-only, from the host's Debian packages.  Only their own header
# folders are put on the include path: they are linked into a folder of the
# build, which the imported targets name, and small package files there
# answer the tools' find_package calls in place of the host's (which would
# put all of /usr/include on the cross compiler's path).
set(ZELDB_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${ZELDB_HOST_HEADERS}/include ${ZELDB_HOST_HEADERS}/cmake)

# zeldb_host_header_lib(PACKAGE TARGET HEADER VERSIONFILE): HEADER, as
# <dir/file>, is found under the host's include folders; dir is linked into
# the build's folder.  VERSIONFILE is the host package's version file.
function(zeldb_host_header_lib package target header versionfile)
  find_path(ZELDB_HOST_${package}_INCLUDE ${header} PATHS /usr/include /usr/local/include
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_file(ZELDB_HOST_${package}_VERSION ${versionfile}
            PATHS /usr/share/cmake /usr/lib/cmake /usr/lib/${CMAKE_HOST_SYSTEM_PROCESSOR}-linux-gnu/cmake
            PATH_SUFFIXES ${package} NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ZELDB_HOST_${package}_INCLUDE OR NOT ZELDB_HOST_${package}_VERSION)
    message(FATAL_ERROR "${package}: no ${header} or ${versionfile} on the host "
                        "(tools/install-deps.sh installs the Debian package)")
  endif()
  get_filename_component(dir ${header} DIRECTORY)
  file(CREATE_LINK ${ZELDB_HOST_${package}_INCLUDE}/${dir} ${ZELDB_HOST_HEADERS}/include/${dir}
       SYMBOLIC)
  set(pkgdir ${ZELDB_HOST_HEADERS}/cmake/${package})
  file(MAKE_DIRECTORY ${pkgdir})
  configure_file(${ZELDB_HOST_${package}_VERSION} ${pkgdir}/${package}ConfigVersion.cmake COPYONLY)
  file(WRITE ${pkgdir}/${package}Config.cmake
       "if(NOT TARGET ${target})\n"
       "  add_library(${target} INTERFACE IMPORTED)\n"
       "  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "
       "\"${ZELDB_HOST_HEADERS}/include\")\n"
       "endif()\n")
  set(${package}_DIR ${pkgdir} CACHE PATH "" FORCE)
endfunction()

zeldb_host_header_lib(CLI11 CLI11::CLI11 CLI/CLI.hpp CLI11ConfigVersion.cmake)
zeldb_host_header_lib(nlohmann_json nlohmann_json::nlohmann_json nlohmann/json.hpp
                      nlohmann_jsonConfigVersion.cmake)

