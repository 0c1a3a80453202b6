# Adds vexlo to the program in project/ one way, builds it and runs it:
#   find_package      installed into a prefix that then moves; the layout, the
#                     library's links and SONAME, the version check
#   pkg_config        installed likewise; the Makefile with pkg-config alone;
#                     vexlo.pc for a deeper and for absolute install directories
#   by_hand           installed likewise; the one compile line of the README
#   add_subdirectory  vexlo's source tree built inside the program's project,
#                     which chose its output directories
#   fetch_content     a clone of vexlo through FetchContent, in a project with
#                     CMake's own output directories; what its install holds
#   meson             installed, and found by Meson through pkg-config
#   no_googletest     vexlo built and installed where GoogleTest is missing
#   windows           the cross build installed and found by find_package,
#                     the program run under Wine from its build directory and
#                     from the install's bin/ with nothing on Wine's path
# cmake -DCASE=... -DVEXLO_SOURCE=... -DVEXLO_BUILD=... -DVERSION=... -DLIBDIR=...
#       -DINCLUDEDIR=... -DCXX=... [-DCXXFLAGS=...] -DREADELF=... [-DTOOLCHAIN=...
#       -DRUNNER=wine-run] [-DGIT=git] [-DMESON=meson] -DPROJECT=... -DWORK=... -P consume.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../support/expect_bytes.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REGEX MATCH "^[0-9]+" major "${VERSION}")

function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed: ${ARGN}\n${out}\n${err}")
  endif()
  string(STRIP "${out}" out)
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

function(check condition_text)
  if(NOT ( ${ARGN} ))
    message(SEND_ERROR "${CASE}: ${condition_text}")
  endif()
endfunction()

function(check_equal what expected actual)
  if(NOT actual STREQUAL expected)
    message(SEND_ERROR "${CASE}: ${what}\n  expected [${expected}]\n  actual   [${actual}]")
  endif()
endfunction()

# Installs the tested build into one directory and moves it to another: all
# that the install wrote must find its way from where it lies.
function(install_moved prefix)
  step(${CMAKE_COMMAND} --install ${VEXLO_BUILD} --prefix ${prefix}.staged)
  file(RENAME ${prefix}.staged ${prefix})
  file(GLOB_RECURSE headers RELATIVE ${VEXLO_SOURCE}/include/tavik ${VEXLO_SOURCE}/include/tavik/*)
  check("no headers found in ${VEXLO_SOURCE}/include/tavik" headers)
  foreach(header IN LISTS headers)
    check("not installed: ${INCLUDEDIR}/tavik/${header}"
          EXISTS ${prefix}/${INCLUDEDIR}/tavik/${header})
  endforeach()
  foreach(file cmake/vexlo/vexlo-config.cmake cmake/vexlo/vexlo-targets.cmake
               cmake/vexlo/vexlo-config-version.cmake pkgconfig/vexlo.pc)
    check("not installed: ${LIBDIR}/${file}" EXISTS ${prefix}/${LIBDIR}/${file})
  endforeach()
  check("the licence is not installed as share/doc/vexlo/LICENSE"
        EXISTS ${prefix}/share/doc/vexlo/LICENSE)
endfunction()

# The program is run with two arguments and the wrapper's variables unset.
# Its real main throws; only the library writes the report and the verdict.
function(run_consumer program)
  set(stdout "\n**** exception(205): std::runtime_error: consumer ran with 2 arguments, the last one omega\n")
  set(stderr "******** errors detected; see standard output for details ********\n")
  if(RUNNER)
    # Windows' C runtime writes text streams with CR LF.
    string(REPLACE "\n" "\r\n" stdout "${stdout}")
    string(REPLACE "\n" "\r\n" stderr "${stderr}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH
                          --unset=TAVIK_VEXLO_CONFIRM --unset=TAVIK_TEST_CATCH_SYSTEM_ERRORS
                          ${RUNNER} ${program} alpha omega
                  OUTPUT_FILE ${WORK}/stdout ERROR_FILE ${WORK}/stderr RESULT_VARIABLE status)
  file(READ ${WORK}/stdout out HEX)
  file(READ ${WORK}/stderr err HEX)
  expect("standard output" "${stdout}" "${out}")
  expect("standard error" "${stderr}" "${err}")
  check_equal("exit status" 200 "${status}")
endfunction()

# The names in the entries of one kind in a file's dynamic section, such as
# SONAME or NEEDED.
function(dynamic_entries file kind out)
  step(${READELF} -d ${file})
  string(REGEX MATCHALL "\\(${kind}\\)[^\n]*\\[[^]\n]*\\]" entries "${step_output}")
  set(names "")
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "\\[([^]\n]*)\\]$" name "${entry}")
    list(APPEND names "${CMAKE_MATCH_1}")
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The program is built with the compiler and flags of the tested build (a
# standard library chosen by a flag, such as -stdlib=libc++, must match).
function(configure_consumer build)
  step(${CMAKE_COMMAND} -S ${PROJECT} -B ${build} "-DCMAKE_CXX_FLAGS=${CXXFLAGS}" ${ARGN})
  step(${CMAKE_COMMAND} --build ${build} --parallel 2)
endfunction()

if(CASE STREQUAL "find_package")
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

elseif(CASE STREQUAL "pkg_config")
  find_program(PKG_CONFIG pkg-config REQUIRED)
  find_program(MAKE make REQUIRED)
  set(prefix ${WORK}/prefix)
  install_moved(${prefix})
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)

  step(${PKG_CONFIG} --modversion vexlo)
  check_equal("version" "${VERSION}" "${step_output}")
  foreach(variable prefix libdir includedir)
    step(${PKG_CONFIG} --variable=${variable} vexlo)
    set(pc_${variable} "${step_output}")
  endforeach()
  # The file's own paths go through pkgconfig/..; they must land in the prefix.
  foreach(variable_and_path "prefix;." "libdir;${LIBDIR}" "includedir;${INCLUDEDIR}")
    list(GET variable_and_path 0 variable)
    list(GET variable_and_path 1 path)
    file(REAL_PATH "${pc_${variable}}" actual)
    file(REAL_PATH "${prefix}/${path}" expected)
    check_equal("pkg-config's ${variable}" "${expected}" "${actual}")
  endforeach()
  # No -std: the headers are C++11, the program picks its own standard.
  step(${PKG_CONFIG} --cflags --libs vexlo)
  check_equal("pkg-config --cflags --libs" "-I${pc_includedir} -L${pc_libdir} -lvexlo" "${step_output}")

  file(MAKE_DIRECTORY ${WORK}/make)
  # CXXFLAGS from the environment, to which the Makefile adds its own.
  step(${CMAKE_COMMAND} -E env "CXXFLAGS=${CXXFLAGS}"
       ${MAKE} -C ${WORK}/make -f ${PROJECT}/Makefile CXX=${CXX})
  run_consumer(${WORK}/make/consumer)

  # vexlo.pc for other install directories, from a configure of its own,
  # placed where the install would put it.
  foreach(layout "deep;lib/x86_64-linux-gnu;include/deep;${WORK}/deep"
                 "absolute;/opt/vexlo-consumer/lib;/opt/vexlo-consumer/include;")
    list(GET layout 0 name)
    list(GET layout 1 libdir)
    list(GET layout 2 includedir)
    list(GET layout 3 tree)
    step(${CMAKE_COMMAND} -S ${VEXLO_SOURCE} -B ${WORK}/${name}-build -DCMAKE_CXX_COMPILER=${CXX}
         -DVEXLO_BUILD_TESTS=OFF -DVEXLO_BUILD_EXAMPLES=OFF -DVEXLO_BUILD_BENCHMARKS=OFF
         -DCMAKE_INSTALL_PREFIX=/usr/local -DCMAKE_INSTALL_LIBDIR=${libdir}
         -DCMAKE_INSTALL_INCLUDEDIR=${includedir})
    if(IS_ABSOLUTE "${libdir}")
      set(pc_dir ${WORK}/${name}-pc)
    else()
      set(pc_dir ${tree}/${libdir}/pkgconfig)
    endif()
    file(COPY ${WORK}/${name}-build/vexlo.pc DESTINATION ${pc_dir})
    set(ENV{PKG_CONFIG_PATH} ${pc_dir})
    foreach(variable libdir includedir)
      step(${PKG_CONFIG} --variable=${variable} vexlo)
      set(actual "${step_output}")
      set(expected "${${variable}}")
      if(NOT IS_ABSOLUTE "${expected}")
        file(MAKE_DIRECTORY ${tree}/${expected})
        file(REAL_PATH "${actual}" actual)
        file(REAL_PATH "${tree}/${expected}" expected)
      endif()
      check_equal("${name} layout: pkg-config's ${variable}" "${expected}" "${actual}")
    endforeach()
  endforeach()

elseif(CASE STREQUAL "by_hand")
  set(prefix ${WORK}/prefix)
  install_moved(${prefix})
  file(COPY ${PROJECT}/main.cpp DESTINATION ${WORK}/hand)
  step(${CMAKE_COMMAND} -E env prefix=${prefix} CXX=${CXX} "CXXFLAGS=-std=c++11 ${CXXFLAGS}"
       ${CMAKE_CURRENT_LIST_DIR}/by_hand.sh ${WORK}/hand)
  run_consumer(${WORK}/hand/consumer)

elseif(CASE STREQUAL "add_subdirectory")
  configure_consumer(${WORK}/build -DCMAKE_CXX_COMPILER=${CXX} -DVEXLO_SOURCE_DIR=${VEXLO_SOURCE})
  # The project chose out/ for its programs and libraries; vexlo keeps to it.
  check("libvexlo.so.${VERSION} not built in the project's out/"
        EXISTS ${WORK}/build/out/libvexlo.so.${VERSION})
  run_consumer(${WORK}/build/out/consumer)

elseif(CASE STREQUAL "fetch_content")
  # The tree under test, untracked files included, as the one commit of a
  # fresh repository: FetchContent clones it as it would a published one.
  set(repository ${WORK}/vexlo.git)
  step(${GIT} -C ${VEXLO_SOURCE} ls-files --cached --others --exclude-standard)
  string(REPLACE "\n" ";" files "${step_output}")
  foreach(file IN LISTS files)
    if(EXISTS ${VEXLO_SOURCE}/${file} AND NOT IS_DIRECTORY ${VEXLO_SOURCE}/${file})
      get_filename_component(directory ${file} DIRECTORY)
      file(COPY ${VEXLO_SOURCE}/${file} DESTINATION ${repository}/${directory})
    endif()
  endforeach()
  set(git ${GIT} -C ${repository} -c user.name=vexlo -c user.email=vexlo@localhost)
  step(${git} init -q)
  step(${git} add -A)
  step(${git} commit -q -m "vexlo under test")
  step(${git} rev-parse HEAD)
  set(commit ${step_output})

  set(build ${WORK}/build)
  configure_consumer(${build} -DCMAKE_CXX_COMPILER=${CXX} -DVEXLO_GIT_REPOSITORY=${repository}
                     -DVEXLO_GIT_TAG=${commit})
  # The library lies in its own build directory, as CMake puts it; the
  # project's top-level directory gets no lib/ or bin/ of vexlo's.
  check("libvexlo.so.${VERSION} not in vexlo's own build directory"
        EXISTS ${build}/_deps/vexlo-build/libvexlo.so.${VERSION})
  foreach(directory lib bin)
    check("vexlo wrote into the project's ${directory}/" NOT EXISTS ${build}/${directory})
  endforeach()
  run_consumer(${build}/consumer)

  # The project's install holds its own program and nothing of vexlo's,
  # unless the project asks for it.
  step(${CMAKE_COMMAND} --install ${build} --prefix ${WORK}/installed)
  file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${WORK}/installed ${WORK}/installed/*)
  check_equal("what the project's install holds" "bin/consumer" "${installed}")

  step(${CMAKE_COMMAND} -S ${PROJECT} -B ${build} -DVEXLO_INSTALL=ON)
  step(${CMAKE_COMMAND} --install ${build} --prefix ${WORK}/installed-with-vexlo)
  foreach(file bin/consumer ${INCLUDEDIR}/tavik/execution_monitor.hpp ${LIBDIR}/libvexlo.so.${VERSION}
               ${LIBDIR}/cmake/vexlo/vexlo-config.cmake ${LIBDIR}/pkgconfig/vexlo.pc)
    check("not installed with VEXLO_INSTALL=ON: ${file}" EXISTS ${WORK}/installed-with-vexlo/${file})
  endforeach()

elseif(CASE STREQUAL "meson")
  set(prefix ${WORK}/prefix)
  install_moved(${prefix})
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
  set(ENV{CXX} ${CXX})
  # Meson takes the compiler's flags from CXXFLAGS and the linker's from LDFLAGS.
  set(ENV{CXXFLAGS} "${CXXFLAGS}")
  set(ENV{LDFLAGS} "${CXXFLAGS}")
  step(${MESON} setup ${WORK}/build ${PROJECT})
  step(${MESON} compile -C ${WORK}/build)
  run_consumer(${WORK}/build/consumer)

elseif(CASE STREQUAL "no_googletest")
  # The tests switch themselves off, say why, and the rest builds and
  # installs.
  set(build ${WORK}/build)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${VEXLO_SOURCE} -B ${build} -DCMAKE_CXX_COMPILER=${CXX}
                          -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DVEXLO_BUILD_BENCHMARKS=OFF
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  check("configure failed without GoogleTest:\n${out}\n${err}" status EQUAL 0)
  check("no warning that the tests are left out:\n${err}"
        err MATCHES "GoogleTest not found.*tests left")
  check("tests configured without GoogleTest" NOT EXISTS ${build}/tests)
  step(${CMAKE_COMMAND} --build ${build} --parallel 2)
  check("no example built" EXISTS ${build}/bin/vexlo_example_located_throw)
  step(${CMAKE_COMMAND} --install ${build} --prefix ${WORK}/prefix)
  check("not installed: ${LIBDIR}/libvexlo.so.${VERSION}" EXISTS ${WORK}/prefix/${LIBDIR}/libvexlo.so.${VERSION})

elseif(CASE STREQUAL "windows")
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

else()
  message(FATAL_ERROR "no case named '${CASE}'")
endif()
