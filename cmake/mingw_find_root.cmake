# What the mingw-w64 toolchain files share, included by each after it sets
# vexlo_mingw_triplet (i686-w64-mingw32, x86_64-w64-mingw32): libraries,
# headers and packages only for Windows, from mingw-w64's tree and from the
# prefixes named in CMAKE_PREFIX_PATH or CMAKE_FIND_ROOT_PATH (vexlo's
# Windows build installed there, say); programs from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${vexlo_mingw_triplet} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
