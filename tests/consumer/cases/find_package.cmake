# Installed into a prefix that then moves, found by find_package: the
# layout, the library's links and SONAME, the version check, and a
# request for a component turned down.
# cmake <the arguments that ../common.cmake names> -P find_package.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../common.cmake)

set(prefix ${WORK}/prefix)
install_moved(${prefix})

# libvexlo.so -> libvexlo.so.<major> -> libvexlo.so.<version>, and the
# SONAME, which a program records, names the major version only.
set(lib ${prefix}/${LIBDIR})
check("libvexlo.so is not a link" IS_SYMLINK ${lib}/libvexlo.so)
check("libvexlo.so.${major} is not a link" IS_SYMLINK ${lib}/libvexlo.so.${major})
if(IS_SYMLINK ${lib}/libvexlo.so AND IS_SYMLINK ${lib}/libvexlo.so.${major})
  file(READ_SYMLINK ${lib}/libvexlo.so target)
  check_equal("target of libvexlo.so" "libvexlo.so.${major}" "${target}")
  file(READ_SYMLINK ${lib}/libvexlo.so.${major} target)
  check_equal("target of libvexlo.so.${major}" "libvexlo.so.${VERSION}" "${target}")
endif()
check("libvexlo.so.${VERSION} is not a file"
      EXISTS ${lib}/libvexlo.so.${VERSION} AND NOT IS_SYMLINK ${lib}/libvexlo.so.${VERSION})
dynamic_entries(${lib}/libvexlo.so.${VERSION} SONAME soname)
check_equal("SONAME" "libvexlo.so.${major}" "${soname}")

configure_consumer(${WORK}/build -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix})
dynamic_entries(${WORK}/build/consumer NEEDED needed)
list(FILTER needed INCLUDE REGEX "vexlo")
check_equal("the program's needed vexlo library" "libvexlo.so.${major}" "${needed}")
run_consumer(${WORK}/build/consumer)

# The version file turns down a request for the next major version.
math(EXPR next_major "${major} + 1")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${PROJECT} -B ${WORK}/build-next-major
                        -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix}
                        -DVEXLO_VERSION=${next_major}.0
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REPLACE "." "\\." version_pattern "${VERSION}")
check("vexlo ${VERSION} was taken for a request of ${next_major}.0:\n${out}\n${err}"
      NOT status EQUAL 0 AND err MATCHES "not accepted:.*vexlo-config\\.cmake, version: ${version_pattern}")

# vexlo has no components: asking for one is turned down by name.
file(WRITE ${WORK}/components/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)\n"
     "project(components NONE)\nfind_package(vexlo CONFIG REQUIRED COMPONENTS threads)\n")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${WORK}/components -B ${WORK}/components/build
                        -DCMAKE_PREFIX_PATH=${prefix}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
check("a request for a component was taken:\n${out}\n${err}"
      NOT status EQUAL 0 AND err MATCHES "vexlo has no component threads")
