#!/bin/sh
# Runs a program under a tracer that is no debugger (strace, ltrace) or
# under lldb, and checks what the program sees of its debugger.
# Usage: run_under_tracer.sh TRACER PROGRAM [ARGUMENT...] -- EXPECTED_LINE...
# The tracer's own output goes to /dev/null; the program's must hold every
# expected line, and it must exit with 0.
set -u
tracer=$1
shift
program=
for word; do
  shift
  [ "$word" = -- ] && break
  program="$program '$word'"
done
case $(basename "$tracer") in
  strace*) set_up="$tracer -f -o /dev/null" ;;
  ltrace*) set_up="$tracer -o /dev/null" ;;
  lldb*) set_up="$tracer -b -x -o run --" ;;
  *) echo "FAILED: unknown tracer $tracer"; exit 1 ;;
esac
limit=45
out=$(eval "timeout --kill-after=5 $limit $set_up $program" 2>&1)
status=$?
# lldb passes the program's output on through a terminal: lines end in CR LF.
out=$(printf '%s\n' "$out" | tr -d '\r')
printf '%s\n' "$out"
fail() { echo "FAILED: $1"; exit 1; }
[ $status -ne 124 ] && [ $status -ne 137 ] || fail "still running after $limit s: ended"
[ $status -eq 0 ] || fail "exited with $status"
case $(basename "$tracer") in
  lldb*) printf '%s\n' "$out" | grep -q 'exited with status = 0' || fail "the program did not exit with 0" ;;
esac
for line in "$@"; do
  printf '%s\n' "$out" | grep -qx "$line" || fail "no line \"$line\""
done
echo "passed"
