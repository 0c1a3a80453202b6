# The paths of vexlo.pc for the install directories a user may choose:
#   cmake -DROOT=<source tree> -P pc_paths_test.cmake
# With -DLEAVE=<libdir> it only computes the paths for that libdir, which
# must stop the configure: the case of a libdir that leaves the prefix.
cmake_minimum_required(VERSION 3.16)
include(${ROOT}/cmake/vexlo_pc_paths.cmake)

if(DEFINED LEAVE)
  vexlo_pc_paths(/usr "${LEAVE}" include)
  return()
endif()

# prefix ~ libdir ~ includedir ~ the expected prefix, libdir and includedir
set(cases
    "/usr~lib~include~\${pcfiledir}/../..~\${prefix}/lib~\${prefix}/include"
    "/usr~lib/x86_64-linux-gnu~include~\${pcfiledir}/../../..~\${prefix}/lib/x86_64-linux-gnu~\${prefix}/include"
    "/opt/v~./lib~inc~\${pcfiledir}/../..~\${prefix}/./lib~\${prefix}/inc"
    "/opt/v~lib//64~include~\${pcfiledir}/../../..~\${prefix}/lib//64~\${prefix}/include"
    "/opt/v~lib/../lib64~include~\${pcfiledir}/../..~\${prefix}/lib/../lib64~\${prefix}/include"
    "/opt/v~/srv/lib~/srv/include~/opt/v~/srv/lib~/srv/include"
    "/opt/v~lib~/srv/include~\${pcfiledir}/../..~\${prefix}/lib~/srv/include")
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "~" ";" fields "${case}")
  list(GET fields 0 prefix)
  list(GET fields 1 libdir)
  list(GET fields 2 includedir)
  list(GET fields 3 want_prefix)
  list(GET fields 4 want_libdir)
  list(GET fields 5 want_includedir)
  unset(vexlo_pc_prefix)
  unset(vexlo_pc_libdir)
  unset(vexlo_pc_includedir)
  vexlo_pc_paths("${prefix}" "${libdir}" "${includedir}")
  foreach(what prefix libdir includedir)
    if(NOT "${vexlo_pc_${what}}" STREQUAL "${want_${what}}")
      message(SEND_ERROR "libdir ${libdir}, includedir ${includedir}: ${what} is "
                         "[${vexlo_pc_${what}}], not [${want_${what}}]")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()

# A libdir that climbs out of the prefix is refused, however it climbs.
foreach(libdir ../lib lib/../../lib ./..)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${ROOT} -DLEAVE=${libdir} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(status EQUAL 0 OR NOT err MATCHES "leaves the prefix")
    message(SEND_ERROR "libdir ${libdir} accepted (status ${status}): ${err}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures} checks failed")
endif()
