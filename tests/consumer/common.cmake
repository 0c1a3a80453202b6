# What every consumer case shares (one file per case in cases/, named as
# its test): the work directory, steps that fail the case with their
# output, checks that name the case, the install into a prefix that moves,
# and the run of the program, whose report only the library can write.
#   cmake -DVEXLO_SOURCE=... -DVEXLO_BUILD=... -DVERSION=... -DLIBDIR=... -DINCLUDEDIR=...
#         -DCXX=... [-DCXXFLAGS=...] -DREADELF=... [-DOBJDUMP=...] [-DTOOLCHAIN=... -DRUNNER=wine-run]
#         [-DGIT=git] [-DMESON=meson] -DPROJECT=... -DWORK=... -P cases/<case>.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../support/expect_bytes.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../support/child_command.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../support/step.cmake)
get_filename_component(CASE ${CMAKE_SCRIPT_MODE_FILE} NAME_WE)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REGEX MATCH "^[0-9]+" major "${VERSION}")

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
  vexlo_child_command(child RUNNER "${RUNNER}" UNSET LD_LIBRARY_PATH COMMAND ${program} alpha omega)
  execute_process(COMMAND ${child}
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

# The compiler's runtime DLLs in DIRECTORY (all but vexlo.dll) carry no
# debug sections: the copies that are shipped are stripped.
function(check_runtime_dlls_stripped directory)
  file(GLOB dlls ${directory}/*.dll)
  list(FILTER dlls EXCLUDE REGEX "/vexlo\\.dll$")
  check("no runtime DLLs in ${directory}" dlls)
  foreach(dll IN LISTS dlls)
    step(${OBJDUMP} -h ${dll})
    string(REGEX MATCHALL "[ \t]\\.debug_[a-z_]+" sections "${step_output}")
    check_equal("the debug sections of ${dll}" "" "${sections}")
  endforeach()
endfunction()

# The program is built with the compiler and flags of the tested build (a
# standard library chosen by a flag, such as -stdlib=libc++, must match).
function(configure_consumer build)
  step(${CMAKE_COMMAND} -S ${PROJECT} -B ${build} "-DCMAKE_CXX_FLAGS=${CXXFLAGS}" ${ARGN})
  step(${CMAKE_COMMAND} --build ${build} --parallel 2)
endfunction()


# vexlo configured anew from its sources with the given arguments, the
# library alone built, and installed into PREFIX.
function(build_and_install prefix)
  set(build ${WORK}/vexlo-build)
  step(${CMAKE_COMMAND} -S ${VEXLO_SOURCE} -B ${build} -DVEXLO_BUILD_TESTS=OFF
       -DVEXLO_BUILD_EXAMPLES=OFF -DVEXLO_BUILD_BENCHMARKS=OFF ${ARGN})
  step(${CMAKE_COMMAND} --build ${build} --parallel 2)
  step(${CMAKE_COMMAND} --install ${build} --prefix ${prefix})
endfunction()

# Each compile command of a CMake build's compile_commands.json that
# compiles FILE_NAME, in OUT.
function(compile_commands build file_name out)
  file(READ ${build}/compile_commands.json json)
  string(JSON count LENGTH "${json}")
  set(commands "")
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    string(JSON file GET "${json}" ${index} file)
    if(file MATCHES "/${file_name}$")
      string(JSON command GET "${json}" ${index} command)
      list(APPEND commands "${command}")
    endif()
  endforeach()
  set(${out} "${commands}" PARENT_SCOPE)
endfunction()
