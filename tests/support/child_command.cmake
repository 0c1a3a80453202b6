# How the test scripts run a program of the build as a child: with the
# variables that change what vexlo does unset, whatever the environment of
# the run holds (a test that wants one sets it itself), then the cross
# build's RUNNER (wine-run) and VEXLO_CHILD_LAUNCHER in front of the
# program. VEXLO_CHILD_LAUNCHER is a ';'-list from the environment: the test
# command's memory check puts valgrind there.
#   vexlo_child_command(<out> [RUNNER <runner>] [ENV <NAME=value>...]
#                       [UNSET <NAME>...] COMMAND <program> [<argument>...])
# sets <out> to the command for execute_process; a script that puts a
# command of its own between the two parts builds them one by one.
include_guard(GLOBAL)

set(vexlo_child_cleared_variables TAVIK_VEXLO_CONFIRM TAVIK_TEST_CATCH_SYSTEM_ERRORS TAVIK_JIT_DEBUGGER
    TAVIK_VEXLO_TRACE)

# The environment part alone: "cmake -E env" with the unsets and settings.
#   vexlo_child_environment(<out> [ENV <NAME=value>...] [UNSET <NAME>...])
function(vexlo_child_environment out)
  cmake_parse_arguments(PARSE_ARGV 1 C "" "" "ENV;UNSET")
  set(command ${CMAKE_COMMAND} -E env)
  foreach(name IN LISTS vexlo_child_cleared_variables C_UNSET)
    list(APPEND command --unset=${name})
  endforeach()
  set(${out} ${command} ${C_ENV} PARENT_SCOPE)
endfunction()

# The program part alone: the runner and the launcher in front of it.
#   vexlo_child_launch(<out> [RUNNER <runner>] COMMAND <program> [<argument>...])
function(vexlo_child_launch out)
  cmake_parse_arguments(PARSE_ARGV 1 C "" "RUNNER" "COMMAND")
  set(launcher "$ENV{VEXLO_CHILD_LAUNCHER}")
  set(${out} ${C_RUNNER} ${launcher} ${C_COMMAND} PARENT_SCOPE)
endfunction()

function(vexlo_child_command out)
  cmake_parse_arguments(PARSE_ARGV 1 C "" "RUNNER" "ENV;UNSET;COMMAND")
  vexlo_child_environment(environment ENV ${C_ENV} UNSET ${C_UNSET})
  vexlo_child_launch(child RUNNER "${C_RUNNER}" COMMAND ${C_COMMAND})
  set(${out} ${environment} ${child} PARENT_SCOPE)
endfunction()
