# The cross build installed and found by find_package, the program run
# under Wine from its build directory, where the project copied
# $<TARGET_RUNTIME_DLLS:consumer>, and from the install's bin/, each time
# with nothing on Wine's path.
# cmake <the arguments that ../common.cmake names> -P windows.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../common.cmake)

set(prefix ${WORK}/prefix)
install_moved(${prefix})
check("not installed: bin/vexlo.dll" EXISTS ${prefix}/bin/vexlo.dll)
check("not installed: ${LIBDIR}/libvexlo.dll.a" EXISTS ${prefix}/${LIBDIR}/libvexlo.dll.a)

configure_consumer(${WORK}/build -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix})
# $<TARGET_RUNTIME_DLLS:consumer> brought vexlo.dll and the runtime DLLs
# of the prefix beside the program, which then runs with nothing on Wine's
# path.
file(GLOB runtime_dlls RELATIVE ${prefix}/bin ${prefix}/bin/*.dll)
list(LENGTH runtime_dlls count)
check("the prefix holds no runtime DLLs beside vexlo.dll: ${runtime_dlls}" count GREATER 1)
foreach(dll IN LISTS runtime_dlls)
  check("${dll} not beside the program" EXISTS ${WORK}/build/${dll})
endforeach()
set(RUNNER ${RUNNER} --bare)
run_consumer(${WORK}/build/consumer.exe)

# Installed beside vexlo.dll, with nothing on Wine's path: the package's
# bin/ alone holds all that the DLL needs besides the system's own DLLs.
file(COPY ${WORK}/build/consumer.exe DESTINATION ${prefix}/bin)
run_consumer(${prefix}/bin/consumer.exe)
