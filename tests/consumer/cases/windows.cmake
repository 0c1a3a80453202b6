# The cross build installed and found by find_package, the program run
# under Wine from its build directory and from the install's bin/ with
# nothing on Wine's path.
# cmake <the arguments that ../common.cmake names> -P windows.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../common.cmake)

set(prefix ${WORK}/prefix)
install_moved(${prefix})
check("not installed: bin/vexlo.dll" EXISTS ${prefix}/bin/vexlo.dll)
check("not installed: ${LIBDIR}/libvexlo.dll.a" EXISTS ${prefix}/${LIBDIR}/libvexlo.dll.a)

configure_consumer(${WORK}/build -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix})
# The DLL came from the prefix to the program; Wine's path has no vexlo.dll.
check("vexlo.dll not beside the program" EXISTS ${WORK}/build/vexlo.dll)
run_consumer(${WORK}/build/consumer.exe)

# Installed beside vexlo.dll, with nothing on Wine's path: the package's
# bin/ alone holds all that the DLL needs besides the system's own DLLs.
file(COPY ${WORK}/build/consumer.exe DESTINATION ${prefix}/bin)
set(RUNNER ${RUNNER} --bare)
run_consumer(${prefix}/bin/consumer.exe)
