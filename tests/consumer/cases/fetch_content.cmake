# A clone of vexlo through FetchContent, in a project with CMake's own
# output directories; what the project's install holds, with and without
# VEXLO_INSTALL, and that the installed program finds the installed library.
# cmake <the arguments that ../common.cmake names> -P fetch_content.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../common.cmake)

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
# Moved, the installed program finds the installed library by its RPATH.
file(RENAME ${WORK}/installed-with-vexlo ${WORK}/installed-with-vexlo-moved)
run_consumer(${WORK}/installed-with-vexlo-moved/bin/consumer)
