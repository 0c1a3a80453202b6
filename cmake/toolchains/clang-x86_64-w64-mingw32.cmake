# 64-bit Windows with clang as the mingw-w64 cross compiler, on Debian's
# mingw-w64 runtime (the posix thread model); programs run under Wine.
# Set up as llvm-mingw users do: clang named, the target given apart.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-mingw32)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# The runtime DLLs that are shipped are GCC's: llvm-strip 14 cannot read
# libstdc++-6.dll.
set(CMAKE_STRIP x86_64-w64-mingw32-strip)
# The target's own tree as the root: left without one, clang takes the
# prefix of the mingw gcc it finds (/usr) and searches the host's
# /usr/include and /usr/lib after mingw-w64's. There libstdc++ would find
# glibc's sys/single_threaded.h (which libc6-dev-i386 puts in
# /usr/include/sys) and every link would fail on __libc_single_threaded.
set(CMAKE_SYSROOT /usr/x86_64-w64-mingw32)

# clang 14 does not find Debian's GCC tree for the target by itself (its
# directories are named 12-posix and 12-win32, not by a version alone):
# the C++ headers and the runtime's libraries are named here.
file(GLOB vexlo_mingw_gcc_dirs LIST_DIRECTORIES true /usr/lib/gcc/x86_64-w64-mingw32/*-posix)
list(SORT vexlo_mingw_gcc_dirs)
list(POP_BACK vexlo_mingw_gcc_dirs vexlo_mingw_gcc)
if(NOT vexlo_mingw_gcc)
  message(FATAL_ERROR "no /usr/lib/gcc/x86_64-w64-mingw32/*-posix (Debian: g++-mingw-w64-x86-64)")
endif()
set(vexlo_mingw_cxx ${vexlo_mingw_gcc}/include/c++)
# Standard include directories, which a project's own CMAKE_CXX_FLAGS leaves in place.
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${vexlo_mingw_cxx} ${vexlo_mingw_cxx}/x86_64-w64-mingw32
                                           ${vexlo_mingw_cxx}/backward)
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-L${vexlo_mingw_gcc}")
endforeach()

set(vexlo_mingw_triplet x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/../mingw_find_root.cmake)
