# Test support shared by every test directory: GoogleTest for the target,
# the Wine prefix of a cross build, and vexlo_add_test.
include_guard(GLOBAL)

set(VEXLO_WINE OFF)
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(VEXLO_WINE ON)
endif()

if(CMAKE_CROSSCOMPILING)
  # Debian ships GoogleTest's sources; build them with the cross compiler.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # Its own build names the targets GTest::gtest, GTest::gtest_main, GTest::gmock.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()

if(VEXLO_WINE)
  find_program(VEXLO_WINE_PROGRAM NAMES wine REQUIRED)
  find_program(VEXLO_WINESERVER NAMES wineserver REQUIRED)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                  OUTPUT_VARIABLE vexlo_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(vexlo_runtime_dir "${vexlo_libstdcxx}" DIRECTORY)
  set(VEXLO_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(VEXLO_WINEPATH "${vexlo_runtime_dir};/usr/i686-w64-mingw32/lib")
  set(VEXLO_WINE ${VEXLO_WINE_PROGRAM})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/wine-run.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set(VEXLO_WINE ON)

  # Wine's first start in a new prefix takes seconds; do it once, before
  # the tests, and wait for the server to leave after them.
  add_test(NAME wine_prefix COMMAND ${CMAKE_BINARY_DIR}/wine-run wineboot --init)
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine)
  add_test(NAME wine_shutdown
           COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${VEXLO_WINEPREFIX} ${VEXLO_WINESERVER} -w)
  set_tests_properties(wine_shutdown PROPERTIES FIXTURES_CLEANUP wine)
endif()

# add_test for both targets: a cross build runs the command under Wine (the
# emulator prefixes target commands) once the prefix exists.
function(vexlo_add_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
  if(VEXLO_WINE)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()
