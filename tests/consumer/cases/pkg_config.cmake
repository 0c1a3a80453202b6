# Installed into a prefix that then moves, built by the Makefile with
# pkg-config alone; vexlo.pc also for a deeper and for absolute install
# directories.
# cmake <the arguments that ../common.cmake names> -P pkg_config.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../common.cmake)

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
