# The cross build as a static library (BUILD_SHARED_LIBS=OFF), installed;
# the program built through find_package and through pkg-config --static
# and run under Wine. A program compiled without TAVIK_VEXLO_STATIC would
# import the library's symbols from a DLL and not link, and one without the
# library's own dependencies (advapi32) would not link either.
# cmake <the arguments that ../common.cmake names> -DOBJDUMP=... -P windows_static.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../common.cmake)

set(prefix ${WORK}/prefix)
build_and_install(${prefix} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DBUILD_SHARED_LIBS=OFF)
check("not installed: ${LIBDIR}/libvexlo.a" EXISTS ${prefix}/${LIBDIR}/libvexlo.a)
check("a static build installed vexlo.dll" NOT EXISTS ${prefix}/bin/vexlo.dll)

configure_consumer(${WORK}/build -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix})
step(${CMAKE_COMMAND} -DOBJDUMP=${OBJDUMP} -DFILE=${WORK}/build/consumer.exe
     -DNOT_IMPORTS=vexlo.dll -P ${VEXLO_SOURCE}/tests/debug/imports.cmake)
run_consumer(${WORK}/build/consumer.exe)

find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/${LIBDIR}/pkgconfig)
step(${PKG_CONFIG} --static --cflags --libs vexlo)
separate_arguments(flags UNIX_COMMAND "${step_output}")
step(${CXX} -std=c++11 ${PROJECT}/main.cpp -o ${WORK}/pkg-config-consumer.exe ${flags})
run_consumer(${WORK}/pkg-config-consumer.exe)
