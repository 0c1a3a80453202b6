# vexlo built as a static library (BUILD_SHARED_LIBS=OFF) and installed;
# the program built through find_package and through pkg-config --static:
# each compile gets TAVIK_VEXLO_STATIC from the package, and the program
# holds its own copy of the library, needing no libvexlo.so. Built without
# optimisation, the library's run path is frames of its own in the
# program, which the trace leaves out as it leaves out libvexlo.so's.
# cmake <the arguments that ../common.cmake names> -P static.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../common.cmake)

set(prefix ${WORK}/prefix)
build_and_install(${prefix} -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${CXXFLAGS}"
                  -DBUILD_SHARED_LIBS=OFF -DCMAKE_BUILD_TYPE=Debug)
check("not installed: ${LIBDIR}/libvexlo.a" EXISTS ${prefix}/${LIBDIR}/libvexlo.a)
file(GLOB shared ${prefix}/${LIBDIR}/libvexlo.so*)
check("a static build installed shared libraries: ${shared}" NOT shared)

configure_consumer(${WORK}/build -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix}
                   -DCMAKE_EXPORT_COMPILE_COMMANDS=ON)
compile_commands(${WORK}/build main.cpp commands)
check("the CMake package gave the program no -DTAVIK_VEXLO_STATIC: ${commands}"
      commands MATCHES "-DTAVIK_VEXLO_STATIC( |$)")
dynamic_entries(${WORK}/build/consumer NEEDED needed)
list(FILTER needed INCLUDE REGEX "vexlo")
check_equal("the vexlo libraries that the program needs" "" "${needed}")
run_consumer(${WORK}/build/consumer)

vexlo_child_command(child RUNNER "${RUNNER}" ENV TAVIK_VEXLO_TRACE=yes
                    COMMAND ${WORK}/build/consumer alpha omega)
execute_process(COMMAND ${child} OUTPUT_VARIABLE traced ERROR_QUIET RESULT_VARIABLE status)
check_equal("exit status with the trace" 200 "${status}")
check("the trace does not name the thrower: [${traced}]"
      traced MATCHES "\n  #0 consumer\\+0x[0-9a-f]+ in \\(anonymous namespace\\)::real_main")
check("the trace shows the library's own frames: [${traced}]" NOT traced MATCHES " in [^\n]*tavik::")

find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
step(${PKG_CONFIG} --static --cflags vexlo)
check("pkg-config gives no -DTAVIK_VEXLO_STATIC: [${step_output}]"
      step_output MATCHES "-DTAVIK_VEXLO_STATIC( |$)")
separate_arguments(cflags UNIX_COMMAND "${step_output}")
step(${PKG_CONFIG} --static --libs vexlo)
separate_arguments(libs UNIX_COMMAND "${step_output}")
separate_arguments(flags UNIX_COMMAND "${CXXFLAGS}")
step(${CXX} -std=c++11 ${flags} ${cflags} ${PROJECT}/main.cpp -o ${WORK}/pkg-config-consumer ${libs})
dynamic_entries(${WORK}/pkg-config-consumer NEEDED needed)
list(FILTER needed INCLUDE REGEX "vexlo")
check_equal("the vexlo libraries that the pkg-config program needs" "" "${needed}")
run_consumer(${WORK}/pkg-config-consumer)
