#!/bin/sh
# Runs a failing program under a real gdb, for one case:
#   break_asked     TAVIK_VEXLO_BREAK=yes: gdb must stop while the
#                   thrower's frame, at its throw line, is on the stack, as
#                   many frames up as the line before the stop says, and
#                   after `continue` the program must report as ever and
#                   end with 200
#   rethrown_once   TAVIK_VEXLO_BREAK=yes, and one exception_ptr rethrown
#                   under a monitor of the program's own that breaks,
#                   another under a second one, then the first under
#                   vexlo_main's: two stops, in the rethrower
#   not_asked       no TAVIK_VEXLO_BREAK: no stop, the same report and 200
#   capture_off_break, capture_off, capture_on, capture_on_break
#                   a monitor of the program's own with capture_throw_site
#                   and break_at_throw_site so: a stop only where the break
#                   is asked, and frames only where the capture is, a
#                   debugger or not
# Usage: break_at_throw_under_gdb.sh GDB PROGRAM [CASE]
set -u
gdb=$1 program=$2 case=${3:-break_asked}
break_setting= args= stops=yes frames= report='^\*\*\*\* exception(205): ' status='exited with code 0310'
word=thrown count=1
case $case in
  break_asked) break_setting=yes ;;
  rethrown_once) break_setting=yes args=rethrown word=rethrown count=2 ;;
  not_asked) stops=no ;;
  capture_off_break) args="0 1" frames=none report='^record: ' status='exited normally' ;;
  capture_off) args="0 0" stops=no frames=none report='^record: ' status='exited normally' ;;
  capture_on) args="1 0" stops=no frames=some report='^record: ' status='exited normally' ;;
  capture_on_break) args="1 1" frames=some report='^record: ' status='exited normally' ;;
  *) echo "FAILED: unknown case $case"; exit 1 ;;
esac
limit=45
# shellcheck disable=SC2086 # the settings are two words, or none
out=$(env -u TAVIK_VEXLO_BREAK ${break_setting:+TAVIK_VEXLO_BREAK=$break_setting} \
  timeout --kill-after=5 $limit "$gdb" -q -batch -nx -ex run -ex bt -ex continue -ex bt -ex continue \
  --args "$program" $args 2>&1)
code=$?
printf '%s\n' "$out"
fail() { echo "FAILED ($case): $1"; exit 1; }
. "$(dirname "$0")/stop_at_throw.sh"
[ $code -ne 124 ] && [ $code -ne 137 ] || fail "still running after $limit s: ended"
line=$(printf '%s\n' "$out" | sed -n 's/^throw_line=\([0-9][0-9]*\)$/\1/p')
[ -n "$line" ] || fail "the program printed no throw line"
thrower=$(printf '%s\n' "$out" | sed -n 's/^thrower=\([a-z_]*\)$/\1/p')
if [ $stops = yes ]; then
  printf '%s\n' "$out" | grep -q 'SIGTRAP' || fail "gdb saw no breakpoint trap"
  # The trap comes before the first report line: nothing was unwound yet.
  printf '%s\n' "$out" | sed -n '/SIGTRAP/,$p' | grep -q "$thrower.* at .*throw_site_debuggee.cpp:$line\$" ||
    fail "the stop's stack shows no $thrower at line $line"
  printf '%s\n' "$out" | sed -n "/SIGTRAP/,/$report/p" | grep -q "$report" ||
    fail "no report after the stop"
  check_stop $word $count
else
  ! printf '%s\n' "$out" | grep -q 'SIGTRAP' || fail "stopped where no break was asked for"
fi
printf '%s\n' "$out" | grep -q "${report}std::runtime_error: $word where the debugger stops\$" ||
  fail "the report is not the usual one"
case $frames in
  none) printf '%s\n' "$out" | grep -q '^frames=0$' || fail "frames kept without the capture" ;;
  some) printf '%s\n' "$out" | grep -q '^frames=[1-9][0-9]*$' || fail "no frames kept" ;;
esac
printf '%s\n' "$out" | grep -q "$status" || fail "did not end as expected: $status"
echo "gdb run ($case): all checks passed"
