#!/bin/sh
# Runs a failing program under a real gdb with TAVIK_VEXLO_BREAK=yes: gdb
# must stop while the thrower's frame, at its throw line, is on the stack,
# and after `continue` the program must report as ever and end with 200.
set -u
gdb=$1 program=$2
limit=45
out=$(TAVIK_VEXLO_BREAK=yes timeout --kill-after=5 $limit "$gdb" -q -batch -nx \
  -ex run -ex bt -ex continue --args "$program" 2>&1)
status=$?
printf '%s\n' "$out"
fail() { echo "FAILED: $1"; exit 1; }
[ $status -ne 124 ] && [ $status -ne 137 ] || fail "still running after $limit s: ended"
line=$(printf '%s\n' "$out" | sed -n 's/^throw_line=\([0-9][0-9]*\)$/\1/p')
[ -n "$line" ] || fail "the program printed no throw line"
printf '%s\n' "$out" | grep -q 'SIGTRAP' || fail "gdb saw no breakpoint trap"
# The trap comes before the first report line: nothing was unwound yet.
printf '%s\n' "$out" | sed -n '/SIGTRAP/,$p' | grep -q "fail_here.* at .*throw_site_debuggee.cpp:$line\$" ||
  fail "the stop's stack shows no fail_here at line $line"
printf '%s\n' "$out" | sed -n '/SIGTRAP/,/^\*\*\*\* exception/p' | grep -q '^\*\*\*\* exception' ||
  fail "no report after the stop"
printf '%s\n' "$out" | grep -q '^\*\*\*\* exception(205): std::runtime_error: thrown where the debugger stops$' ||
  fail "the report is not the usual one"
printf '%s\n' "$out" | grep -q 'exited with code 0310' || fail "did not end with status 200"
echo "gdb run: all checks passed"
