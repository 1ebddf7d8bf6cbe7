# Shared part of the MinGW-w64 toolchain files: ZELDB_MINGW_TRIPLE names the
# target, ZELDB_MINGW_THREADS the compiler's thread model (empty for the
# default win32 one, -posix for the one whose C++ library has std::mutex,
# which GoogleTest needs).  The DLL links no C++ runtime either way.
set(CMAKE_C_COMPILER ${ZELDB_MINGW_TRIPLE}-gcc${ZELDB_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${ZELDB_MINGW_TRIPLE}-g++${ZELDB_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${ZELDB_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${ZELDB_MINGW_TRIPLE}-objdump)
set(CMAKE_DLLTOOL ${ZELDB_MINGW_TRIPLE}-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/${ZELDB_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Programs (the tests) link the C++ runtime statically, so that they run
# without libstdc++ or libgcc DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
