# Cross build for 32-bit Windows with Debian's i686 mingw-w64 toolchain, the
# posix-threads variant (its C++ runtime is the one linked statically into
# the shipped module and the stand-in host).

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KORVA_MINGW_PREFIX i686-w64-mingw32)

find_program(CMAKE_C_COMPILER NAMES ${KORVA_MINGW_PREFIX}-gcc-posix)
find_program(CMAKE_CXX_COMPILER NAMES ${KORVA_MINGW_PREFIX}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KORVA_MINGW_PREFIX}-windres)
find_program(KORVA_DLLTOOL NAMES ${KORVA_MINGW_PREFIX}-dlltool REQUIRED)
find_program(KORVA_OBJDUMP NAMES ${KORVA_MINGW_PREFIX}-objdump)

# Libraries and headers come from the toolchain's sysroot only, never from
# the build machine; programs (python3, wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KORVA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
