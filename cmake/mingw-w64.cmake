# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads, as Qt needs).
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DORVA_WINDOWS_PREFIX=<prefix> ...
# ORVA_WINDOWS_PREFIX is the prefix scripts/windows builds Qt, OpenSSL, libssh2 and qtkeychain into.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVA_MINGW}-windres)
set(CMAKE_AR ${ORVA_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${ORVA_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# try_compile projects re-read this file without the cache: the prefix goes with them.
set(ORVA_WINDOWS_PREFIX "${ORVA_WINDOWS_PREFIX}" CACHE PATH "Prefix of the Windows libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ORVA_WINDOWS_PREFIX)

# Libraries and headers only from the Windows side; programs (moc, uic) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ORVA_MINGW})
if(ORVA_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH "${ORVA_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
