# 64-bit ARM Linux with Debian's g++-aarch64-linux-gnu; programs run under
# qemu-user (Debian: qemu-user-static).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(vexlo_cross_triplet aarch64-linux-gnu)
set(vexlo_cross_loader /lib/ld-linux-aarch64.so.1)
set(vexlo_qemu_program qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/../linux_gcc_cross_toolchain.cmake)
