#!/bin/sh
# Runs the debuggee under a real gdb: it must see itself traced, the monitor
# must clear its flag, and the break must stop in gdb and return after
# `continue`.
set -u
gdb=$1 program=$2
# gdb and the debuggee run in a process group of their own (timeout's),
# ended as a whole when the time is up.
limit=45
out=$(timeout --kill-after=5 $limit "$gdb" -q -batch -nx -ex run -ex continue --args "$program" 2>&1)
status=$?
printf '%s\n' "$out"
fail() { echo "FAILED: $1"; exit 1; }
[ $status -ne 124 ] && [ $status -ne 137 ] || fail "still running after $limit s: ended"
[ $status -eq 0 ] || fail "gdb exited with $status"
printf '%s\n' "$out" | grep -q '^under_debugger=1$' || fail "not seen as traced"
printf '%s\n' "$out" | grep -q '^catch_system_errors=0$' || fail "flag not cleared"
printf '%s\n' "$out" | grep -q 'SIGTRAP' || fail "gdb saw no breakpoint trap"
printf '%s\n' "$out" | grep -q '^returned from the break$' || fail "did not go on after continue"
printf '%s\n' "$out" | grep -q 'exited normally' || fail "did not exit normally"
echo "gdb run: all checks passed"
