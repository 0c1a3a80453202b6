# Test support shared by every test directory: GoogleTest for the target,
# the Wine prefix of a cross build (its wine-run comes from
# vexlo_windows.cmake), vexlo_add_test, and vexlo_add_gtest_program with
# the check that no GoogleTest program is made another way.
include_guard(GLOBAL)

set(VEXLO_WINE OFF)
if(CMAKE_CROSSCOMPILING AND WIN32)
  set(VEXLO_WINE ON)
endif()

if(TARGET GTest::gtest)
  # The including project has GoogleTest already (the skip gate's own
  # configure check gives it stand-ins).
elseif(vexlo_gtest_from_sources)
  # The top-level list chose GoogleTest's sources (VEXLO_GTEST_SOURCE_DIR),
  # built with the cross compiler or against libc++.
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # Its own build names the targets GTest::gtest, GTest::gtest_main, GTest::gmock.
  add_subdirectory(${VEXLO_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()

# The target the suite runs on, as tests/support/skip_policy.hpp names it.
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(VEXLO_TEST_TARGET win64)
  else()
    set(VEXLO_TEST_TARGET win32)
  endif()
elseif(VEXLO_LIBCXX)
  set(VEXLO_TEST_TARGET linux-libc++)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(VEXLO_TEST_TARGET linux-aarch64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(VEXLO_TEST_TARGET linux-armhf)
else()
  set(VEXLO_TEST_TARGET linux-libstdc++)
endif()

# A Linux cross build whose programs run under an emulator (qemu-user).
set(VEXLO_EMULATED OFF)
if(CMAKE_CROSSCOMPILING AND NOT WIN32 AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(VEXLO_EMULATED ON)
endif()

# The tests of this directory, added so far, that a program under the
# emulator cannot take part in: shown as not run (disabled), with the
# reason said at the configure. What a GoogleTest program skips there is
# in tests/support/skip_policy.hpp instead.
#   vexlo_not_under_emulator(<reason> REGEX <test names> | TESTS <test>...)
function(vexlo_not_under_emulator reason)
  if(VEXLO_EMULATED)
    vexlo_disable_tests("not run under the emulator (${reason})" ${ARGN})
  endif()
endfunction()

# Where the unwinder is ARM's own (EHABI, 32-bit ARM), the throw site keeps
# no frames: from inside the handler search the walk ends at the unwinder's
# own entry, short of the thrower. A script test that needs the frames is
# given to vexlo_needs_thrower_frames and is not run (disabled) there, named
# at the configure; a program sees VEXLO_THROWER_FRAMES (1 or 0).
#   vexlo_needs_thrower_frames(REGEX <test names> | TESTS <test>...)
set(VEXLO_THROWER_FRAMES 1)
if(VEXLO_EHABI_UNWINDER)
  set(VEXLO_THROWER_FRAMES 0)
endif()
function(vexlo_needs_thrower_frames)
  if(NOT VEXLO_THROWER_FRAMES)
    vexlo_disable_tests("not run: the throw site keeps no frames with ARM's unwinder" ${ARGN})
  endif()
endfunction()

# The shared part of both: the tests of this directory that match, each
# disabled with the first reason it was given.
function(vexlo_disable_tests why)
  cmake_parse_arguments(PARSE_ARGV 1 E "" "REGEX" "TESTS")
  set(tests ${E_TESTS})
  if(E_REGEX)
    get_property(tests DIRECTORY PROPERTY TESTS)
    list(FILTER tests INCLUDE REGEX "${E_REGEX}")
  endif()
  foreach(test IN LISTS tests)
    get_test_property(${test} DISABLED disabled)
    if(disabled)
      list(REMOVE_ITEM tests ${test})
    endif()
  endforeach()
  if(tests)
    set_tests_properties(${tests} PROPERTIES DISABLED TRUE)
    list(JOIN tests ", " names)
    message(STATUS "vexlo: ${why}: ${names}")
  endif()
endfunction()

# The main of every GoogleTest program of the suite: it fails a run that
# skips where the skip policy does not allow it.
add_library(vexlo_test_main STATIC ${CMAKE_CURRENT_LIST_DIR}/../tests/support/test_main.cpp)
target_compile_definitions(vexlo_test_main PRIVATE VEXLO_TEST_TARGET="${VEXLO_TEST_TARGET}")
target_link_libraries(vexlo_test_main PUBLIC GTest::gtest vexlo_test_support ${CMAKE_DL_LIBS})

if(VEXLO_WINE)
  if(NOT VEXLO_WINE_RUN)
    message(FATAL_ERROR "vexlo: the Windows tests run under Wine, and ${vexlo_wine_missing}")
  endif()
  # Wine's first start in a new prefix takes seconds; do it once, before
  # the tests. Debian's wineserver leaves with its last program, so tests
  # side by side would race a server that is going away ("wine client
  # error"): the setup leaves a server that stays 30 s past its last
  # program, with Wine's own services already running under it. Nothing it
  # starts keeps a test's output open, or ctest would wait for the server:
  # the boot's output goes to a log, shown when the boot fails. A boot cut
  # short (a stopped run) leaves a prefix that Wine takes for made, and
  # whose programs cannot start: the prefix is the build's own, and is made
  # anew once.
  set(vexlo_wine_boot_log ${CMAKE_BINARY_DIR}/wine-boot.log)
  add_test(NAME wine_prefix
           COMMAND sh -c [[
             export WINEPREFIX="$1"; server="$2"; log="$3"
             boot() { "$0" wineboot --init </dev/null >"$log" 2>&1; }
             { boot || { "$server" -k 2>/dev/null; "$server" -w; rm -rf "$1"; boot; }; } &&
             "$server" -w && "$server" -p30 </dev/null >/dev/null 2>&1 &&
             "$0" wineboot </dev/null >>"$log" 2>&1 || { cat "$log"; exit 1; }]]
                   ${VEXLO_WINE_RUN} ${VEXLO_WINEPREFIX} ${VEXLO_WINESERVER}
                   ${vexlo_wine_boot_log})
  set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine)
  # Once every test is done the server need not wait its 30 s; it saves the
  # prefix as it leaves.
  add_test(NAME wine_shutdown
           COMMAND sh -c [[export WINEPREFIX="$1" && "$0" -k; "$0" -w]]
                   ${VEXLO_WINESERVER} ${VEXLO_WINEPREFIX})
  set_tests_properties(wine_shutdown PROPERTIES FIXTURES_CLEANUP wine)
  # Where each target's programs read the registry: the view the tests write.
  if(VEXLO_WINEARCH STREQUAL "win64")
    set(VEXLO_REG_VIEW /reg:64)
  else()
    set(VEXLO_REG_VIEW /reg:32)
  endif()
endif()

# add_test for both targets: a cross build runs the command under Wine once
# the prefix exists. ctest puts CMAKE_CROSSCOMPILING_EMULATOR (wine-run,
# unless the caller chose another) in front of a target's own command; a
# test whose command is a script hands it the same emulator, and nothing
# else, as one argument: "-DRUNNER=${CMAKE_CROSSCOMPILING_EMULATOR}". Only
# what works on the build's Wine prefix itself (its start, its registry, a
# run with nothing on Wine's path) calls wine-run, VEXLO_WINE_RUN, by name.
#
# A test that runs one of the suite's GoogleTest programs gets the label
# `unit`, which the dev preset runs alone. It is added once the directory
# is read, after any LABELS that the test is given there.
function(vexlo_add_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
  if(VEXLO_WINE)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
  list(GET ARGN 0 program)
  if(TARGET ${program})
    get_target_property(gtest_program ${program} VEXLO_GTEST_PROGRAM)
    if(gtest_program)
      # A deferred call reads its arguments when it runs: the name goes in now.
      cmake_language(EVAL CODE
                     "cmake_language(DEFER CALL set_property TEST [[${name}]] APPEND PROPERTY LABELS unit)")
    endif()
  endif()
endfunction()

# Every GoogleTest program of the suite: it runs under vexlo_test_main, so
# that the skip policy sees each of its skips.
#   vexlo_add_gtest_program(<target> <source>...)
function(vexlo_add_gtest_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE vexlo_test_main)
  set_target_properties(${name} PROPERTIES VEXLO_GTEST_PROGRAM ON)
endfunction()

# GoogleTest's own main passes any skip, and a program of ours with its own
# RUN_ALL_TESTS skips the policy too: the configure refuses both, for every
# target under <directory> and its subdirectories. What a library links
# reaches the programs that link it, so libraries are read as well.
#   vexlo_refuse_bare_gtest_mains(<directory>)
function(vexlo_refuse_bare_gtest_mains directory)
  set(word "[^A-Za-z0-9_]")
  set(bare_main "(^|${word})(GTest::Main|(lib)?g(test|mock)_main)(${word}|$)")
  set(googletest "(^|${word})(GTest::(gtest|gmock|GTest)|g(test|mock)|vexlo_test_main)(${word}|$)")
  set(directories ${directory})
  set(refused "")
  while(directories)
    list(POP_FRONT directories dir)
    get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${subdirectories})
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      set(links "")
      foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(value ${target} ${property})
        if(value)
          list(APPEND links ${value})
        endif()
      endforeach()
      get_target_property(helper ${target} VEXLO_GTEST_PROGRAM)
      foreach(link IN LISTS links)
        if(link MATCHES "${bare_main}")
          list(APPEND refused "${target} (${dir}) links ${link}, GoogleTest's own main")
          break()
        elseif(type STREQUAL "EXECUTABLE" AND NOT helper AND link MATCHES "${googletest}")
          list(APPEND refused
               "${target} (${dir}) links ${link} but is not made by vexlo_add_gtest_program")
          break()
        endif()
      endforeach()
    endforeach()
  endwhile()
  if(refused)
    list(JOIN refused "\n  " refused)
    message(FATAL_ERROR "vexlo: a GoogleTest program that bypasses the skip policy:\n  ${refused}\n"
                        "Make it with vexlo_add_gtest_program (cmake/vexlo_testing.cmake), which links "
                        "vexlo_test_main, and link no other main.")
  endif()
endfunction()
