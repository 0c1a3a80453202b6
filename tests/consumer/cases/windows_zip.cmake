# The zip that cpack makes for the Windows build: one top directory
# holding bin/ (vexlo.dll and the compiler's runtime DLLs it needs, as the
# build gathered them, stripped), lib/ (the import library, the CMake
# package, vexlo.pc), include/ and the licence; unpacked, found by
# find_package, and the program run under Wine from the zip's bin/ with
# nothing on Wine's path.
# cmake <the arguments that ../common.cmake names> -P windows_zip.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../common.cmake)

set(build ${WORK}/vexlo-build)
step(${CMAKE_COMMAND} -S ${VEXLO_SOURCE} -B ${build} -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}
     -DCMAKE_BUILD_TYPE=Release -DVEXLO_BUILD_TESTS=OFF -DVEXLO_BUILD_EXAMPLES=OFF)
step(${CMAKE_COMMAND} --build ${build} --parallel 2)
execute_process(COMMAND ${CMAKE_COMMAND} -E chdir ${build} cpack RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
check_equal("cpack's exit status\n${out}\n${err}" 0 "${status}")
file(GLOB zips RELATIVE ${build}/packages ${build}/packages/*.zip)
if(TOOLCHAIN MATCHES "x86_64")
  set(architecture win64)
else()
  set(architecture win32)
endif()
set(name vexlo-${VERSION}-${architecture})
check_equal("the zips" "${name}.zip" "${zips}")
if(NOT EXISTS ${build}/packages/${name}.zip)
  message(FATAL_ERROR "no zip to go on with")
endif()

file(MAKE_DIRECTORY ${WORK}/unpacked)
step(${CMAKE_COMMAND} -E chdir ${WORK}/unpacked ${CMAKE_COMMAND} -E tar xf ${build}/packages/${name}.zip)
file(GLOB top RELATIVE ${WORK}/unpacked ${WORK}/unpacked/*)
check_equal("the zip's top directory" "${name}" "${top}")
set(prefix ${WORK}/unpacked/${name})

# bin/ holds vexlo.dll and exactly the runtime DLLs that the build gathered.
file(GLOB runtime_dlls RELATIVE ${build}/runtime-dlls ${build}/runtime-dlls/*.dll)
check("the build gathered no runtime DLLs" runtime_dlls)
file(GLOB bin RELATIVE ${prefix}/bin ${prefix}/bin/*)
set(expected vexlo.dll ${runtime_dlls})
list(SORT expected)
list(SORT bin)
check_equal("the zip's bin/" "${expected}" "${bin}")
check_runtime_dlls_stripped(${prefix}/bin)
file(GLOB_RECURSE headers RELATIVE ${VEXLO_SOURCE}/include ${VEXLO_SOURCE}/include/tavik/*)
foreach(file ${LIBDIR}/libvexlo.dll.a ${LIBDIR}/cmake/vexlo/vexlo-config.cmake
             ${LIBDIR}/cmake/vexlo/vexlo-targets.cmake ${LIBDIR}/pkgconfig/vexlo.pc
             share/doc/vexlo/LICENSE)
  check("not in the zip: ${file}" EXISTS ${prefix}/${file})
endforeach()
foreach(header IN LISTS headers)
  check("not in the zip: include/${header}" EXISTS ${prefix}/include/${header})
endforeach()

configure_consumer(${WORK}/build -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${prefix})
file(COPY ${WORK}/build/consumer.exe DESTINATION ${prefix}/bin)
set(RUNNER ${RUNNER} --bare)
run_consumer(${prefix}/bin/consumer.exe)
