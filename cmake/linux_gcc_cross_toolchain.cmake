# Linux on another processor with Debian's cross g++ (g++-<triplet>), set
# by the toolchain file that includes this one: vexlo_cross_triplet, the
# processor, the target's program loader and the qemu-user program that
# runs the build's programs. The build links against Debian's cross tree,
# /usr/<triplet>.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${vexlo_cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${vexlo_cross_triplet}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${vexlo_cross_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest puts the emulator in front of every program of the build, and the
# test scripts in front of the children they start. Where Debian's
# multiarch runtime of the target is installed (libc6 and libstdc++6 of
# that architecture), its loader lies in the host's /lib and the programs
# run on it, as on a Debian machine of that architecture; otherwise on the
# cross tree, which qemu-user is given as the loader's root (-L). The cross
# tree's loader must never meet the multiarch C library, of another build.
# A caller's own emulator stays.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(vexlo_qemu_user ${vexlo_qemu_program})
  if(vexlo_qemu_user AND EXISTS ${vexlo_cross_loader})
    set(CMAKE_CROSSCOMPILING_EMULATOR ${vexlo_qemu_user})
  elseif(vexlo_qemu_user)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${vexlo_qemu_user} -L /usr/${vexlo_cross_triplet})
  endif()
endif()
