# vexlo cross-built with clang as the mingw-w64 compiler (the toolchain
# file names clang and the target apart, as llvm-mingw users do), installed,
# and the program built the same way and run under Wine from the install's
# bin/ with nothing on Wine's path: the install found the runtime DLLs that
# clang links with, which it does not name.
# cmake <the arguments that ../common.cmake names> -DCLANG_TOOLCHAIN=... -P clang_cross.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../common.cmake)

set(build ${WORK}/vexlo-build)
set(prefix ${WORK}/prefix)
step(${CMAKE_COMMAND} -S ${VEXLO_SOURCE} -B ${build} -DCMAKE_TOOLCHAIN_FILE=${CLANG_TOOLCHAIN}
     -DVEXLO_BUILD_TESTS=OFF -DVEXLO_BUILD_EXAMPLES=OFF)
step(${CMAKE_COMMAND} --build ${build} --parallel 2)
step(${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
foreach(dll vexlo.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  check("not installed: bin/${dll}" EXISTS ${prefix}/bin/${dll})
endforeach()
check_runtime_dlls_stripped(${prefix}/bin)

configure_consumer(${WORK}/build -DCMAKE_TOOLCHAIN_FILE=${CLANG_TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix})
file(COPY ${WORK}/build/consumer.exe DESTINATION ${prefix}/bin)
set(RUNNER ${RUNNER} --bare)
run_consumer(${prefix}/bin/consumer.exe)
