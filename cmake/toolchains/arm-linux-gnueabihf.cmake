# 32-bit ARM Linux, hard-float (armhf), with Debian's
# g++-arm-linux-gnueabihf; programs run under qemu-user (Debian:
# qemu-user-static). Its exceptions unwind through ARM's own tables (EHABI).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(vexlo_cross_triplet arm-linux-gnueabihf)
set(vexlo_cross_loader /lib/ld-linux-armhf.so.3)
set(vexlo_qemu_program qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/../linux_gcc_cross_toolchain.cmake)
