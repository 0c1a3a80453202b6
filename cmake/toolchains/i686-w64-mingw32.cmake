# 32-bit Windows with Debian's mingw-w64; programs run under Wine.
set(vexlo_mingw_triplet i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/../mingw_gcc_toolchain.cmake)
