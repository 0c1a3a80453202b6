# The Debian packages that cpack makes: their names, dependencies,
# recommendations and contents; then, as root, both installed with apt-get
# from their files, the program built against the system's vexlo through
# find_package and through pkg-config with no path of its own, and both
# packages removed, leaving none of their files. Without root (or apt-get)
# the packages are unpacked with dpkg-deb and the program is built against
# the unpacked tree.
#
# Only our two packages are installed and removed, and only when neither is
# installed before; a lock keeps two runs (of the gates side by side, say)
# from doing it at once, and apt-get waits for the package database's own.
# cmake <the arguments that ../common.cmake names> -P deb.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../common.cmake)

set(runtime libvexlo${major})
set(development libvexlo-dev)
set(build ${WORK}/vexlo-build)
step(${CMAKE_COMMAND} -S ${VEXLO_SOURCE} -B ${build} -DCMAKE_CXX_COMPILER=${CXX}
     "-DCMAKE_CXX_FLAGS=${CXXFLAGS}" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
     -DVEXLO_BUILD_TESTS=OFF -DVEXLO_BUILD_EXAMPLES=OFF -DVEXLO_BUILD_BENCHMARKS=OFF)
step(${CMAKE_COMMAND} --build ${build} --parallel 2)
# Under /usr the library directory is Debian's multiarch one.
file(STRINGS ${build}/CMakeCache.txt LIBDIR REGEX "^CMAKE_INSTALL_LIBDIR:")
string(REGEX REPLACE "^[^=]*=" "" LIBDIR "${LIBDIR}")
execute_process(COMMAND ${CMAKE_COMMAND} -E chdir ${build} cpack RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
check_equal("cpack's exit status\n${out}\n${err}" 0 "${status}")
file(GLOB debs RELATIVE ${build}/packages ${build}/packages/*.deb)
list(SORT debs)
step(dpkg --print-architecture)
set(arch ${step_output})
check_equal("the packages" "${development}_${VERSION}_${arch}.deb;${runtime}_${VERSION}_${arch}.deb"
            "${debs}")
set(runtime_deb ${build}/packages/${runtime}_${VERSION}_${arch}.deb)
set(development_deb ${build}/packages/${development}_${VERSION}_${arch}.deb)
if(NOT EXISTS ${runtime_deb} OR NOT EXISTS ${development_deb})
  message(FATAL_ERROR "no packages to go on with")
endif()

step(dpkg-deb --field ${development_deb} Depends)
check_equal("${development}'s dependencies" "${runtime} (= ${VERSION})" "${step_output}")
step(dpkg-deb --field ${runtime_deb} Depends)
check("${runtime} does not depend on libstdc++6: ${step_output}" step_output MATCHES "libstdc\\+\\+6")
# The trace's names come from libdw.so.1, opened at run time: asked for,
# not needed.
check("${runtime} depends on libdw1: ${step_output}" NOT step_output MATCHES "libdw")
step(dpkg-deb --field ${runtime_deb} Recommends)
check_equal("${runtime}'s recommendations" "libdw1" "${step_output}")

# What each package holds, by path.
function(contents deb out)
  step(dpkg-deb --contents ${deb})
  string(REGEX MATCHALL "\\./usr/[^ \n]+" paths "${step_output}")
  set(${out} "${paths}" PARENT_SCOPE)
endfunction()
contents(${runtime_deb} runtime_files)
contents(${development_deb} development_files)
foreach(file ${LIBDIR}/libvexlo.so.${VERSION} ${LIBDIR}/libvexlo.so.${major} share/doc/vexlo/LICENSE)
  check("${runtime} does not hold /usr/${file}" "./usr/${file}" IN_LIST runtime_files)
endforeach()
file(GLOB_RECURSE headers RELATIVE ${VEXLO_SOURCE}/include ${VEXLO_SOURCE}/include/tavik/*)
foreach(file ${LIBDIR}/libvexlo.so ${LIBDIR}/cmake/vexlo/vexlo-config.cmake
             ${LIBDIR}/cmake/vexlo/vexlo-targets.cmake ${LIBDIR}/pkgconfig/vexlo.pc)
  check("${development} does not hold /usr/${file}" "./usr/${file}" IN_LIST development_files)
endforeach()
foreach(header IN LISTS headers)
  check("${development} does not hold /usr/include/${header}"
        "./usr/include/${header}" IN_LIST development_files)
  check("${runtime} holds a header: /usr/include/${header}"
        NOT "./usr/include/${header}" IN_LIST runtime_files)
endforeach()

find_program(APT_GET apt-get)
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT uid STREQUAL "0" OR NOT APT_GET)
  message(STATUS "${CASE}: not root or no apt-get: the packages are unpacked with dpkg-deb, "
                 "not installed")
  set(root ${WORK}/unpacked)
  step(dpkg-deb --extract ${runtime_deb} ${root})
  step(dpkg-deb --extract ${development_deb} ${root})
  configure_consumer(${WORK}/build -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${root}/usr)
  # The build's RPATH names the unpacked library directory.
  run_consumer(${WORK}/build/consumer)
  return()
endif()

file(LOCK /var/lock/vexlo-deb-consumer.lock GUARD PROCESS TIMEOUT 1800 RESULT_VARIABLE locked)
if(NOT locked STREQUAL "0")
  message(FATAL_ERROR "no lock on /var/lock/vexlo-deb-consumer.lock: ${locked}")
endif()

# Installed: as the package database says, and by the files it lists.
function(installed package out)
  execute_process(COMMAND dpkg-query -W -f=\${db:Status-Status} ${package}
                  OUTPUT_VARIABLE state ERROR_QUIET)
  set(${out} "${state}" PARENT_SCOPE)
endfunction()
foreach(package ${runtime} ${development})
  installed(${package} state)
  if(state STREQUAL "installed")
    message(FATAL_ERROR "${package} is installed already: this test installs and removes only "
                        "packages of its own, and leaves that one alone")
  endif()
endforeach()

set(apt ${CMAKE_COMMAND} -E env DEBIAN_FRONTEND=noninteractive ${APT_GET} -q -y
        -o DPkg::Lock::Timeout=600)
step(${apt} install --no-install-recommends ${runtime_deb} ${development_deb})
message(STATUS "${CASE}: installed with apt-get:\n${step_output}")
foreach(package ${runtime} ${development})
  installed(${package} state)
  check_equal("${package}'s state after apt-get install" "installed" "${state}")
endforeach()

# From here on every failure is noted and the packages are removed all
# the same.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${PROJECT} -B ${WORK}/build -DCMAKE_CXX_COMPILER=${CXX}
                        "-DCMAKE_CXX_FLAGS=${CXXFLAGS}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
check_equal("configuring the program against the installed package\n${out}\n${err}" 0 "${status}")
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
check_equal("building the program against the installed package\n${out}\n${err}" 0 "${status}")
if(EXISTS ${WORK}/build/consumer)
  run_consumer(${WORK}/build/consumer)
endif()
file(MAKE_DIRECTORY ${WORK}/make)
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=PKG_CONFIG_PATH "CXXFLAGS=${CXXFLAGS}"
                        make -C ${WORK}/make -f ${PROJECT}/Makefile CXX=${CXX}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
check_equal("the Makefile against the installed package\n${out}\n${err}" 0 "${status}")
if(EXISTS ${WORK}/make/consumer)
  run_consumer(${WORK}/make/consumer)
endif()

step(${apt} purge ${development} ${runtime})
message(STATUS "${CASE}: removed with apt-get:\n${step_output}")
foreach(package ${runtime} ${development})
  installed(${package} state)
  check_equal("${package}'s state after apt-get purge" "" "${state}")
endforeach()
foreach(path IN LISTS runtime_files development_files)
  string(REGEX REPLACE "^\\." "" path "${path}")
  # The directories that others share, such as /usr/lib, stay.
  if(NOT IS_DIRECTORY ${path} AND (EXISTS ${path} OR IS_SYMLINK ${path}))
    message(SEND_ERROR "${CASE}: left behind after the packages' removal: ${path}")
  endif()
endforeach()
foreach(directory /usr/include/tavik /usr/${LIBDIR}/cmake/vexlo /usr/share/doc/vexlo)
  check("left behind after the packages' removal: ${directory}" NOT EXISTS ${directory})
endforeach()
