# The toolchain of Debian's mingw-w64 GCC for one target, included by the
# toolchain files of cmake/toolchains/ after they set vexlo_mingw_triplet
# (i686-w64-mingw32, x86_64-w64-mingw32); programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${vexlo_mingw_triplet}")

# The posix thread model: std::thread and std::mutex, which GoogleTest needs.
set(CMAKE_C_COMPILER ${vexlo_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${vexlo_mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${vexlo_mingw_triplet}-windres)

include(${CMAKE_CURRENT_LIST_DIR}/mingw_find_root.cmake)
