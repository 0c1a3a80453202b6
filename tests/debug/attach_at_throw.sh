#!/bin/sh
# Runs the throw-site debuggee with TAVIK_VEXLO_ATTACH=yes and a
# just-in-time template (TAVIK_JIT_DEBUGGER) for one case, and checks what
# happened. Usage: attach_at_throw.sh GDB PROGRAM CASE
#   gdb_plain, gdb_nested, gdb_monitors, gdb_rethrown
#       the template starts a real gdb, which must stop once for each
#       exception (twice for the two that gdb_rethrown rethrows three times),
#       in the thrower's frame as many frames up as the line before the
#       stop says;
#       after `continue` the program must report as ever and end with 200
#   signals, never_signals, uncaptured_signals
#       no debugger comes (the template only signals, or ends without it):
#       the template ran, and the program's output and status are byte for
#       byte those of a run without TAVIK_VEXLO_ATTACH; the last from a
#       monitor of the program's own that takes no throw site
set -u
gdb=$1 program=$2 case=$3
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
marker=$work/started
fail() { echo "FAILED ($case): $1"; exit 1; }
. "$(dirname "$0")/stop_at_throw.sh"
export SHELL=/bin/sh

# gdb attaches, signals, lets the process go on to the stop, shows its
# stack there and lets it go on again to its end.
# The commands for a second stop fail harmlessly where there is none.
gdb_stops="$gdb -q -batch -nx -p %d -ex 'shell printf x >&%d' -ex continue -ex bt -ex continue \
-ex bt -ex continue"
mode= word=thrown stops=1 report="std::runtime_error: thrown where the debugger stops"
case $case in
  gdb_plain) value=$gdb_stops ;;
  gdb_nested) value=$gdb_stops mode=nested report="std::logic_error: thrown with the cause nested" ;;
  gdb_monitors) value=$gdb_stops mode=monitors ;;
  gdb_rethrown) value=$gdb_stops mode=rethrown word=rethrown stops=2
    report="std::runtime_error: rethrown where the debugger stops" ;;
  signals) value="touch $marker; : %d; printf x >&%d" ;;
  never_signals) value="touch $marker; exit 0; %d %d" ;;
  uncaptured_signals) value="touch $marker; : %d; printf x >&%d" mode=uncaptured ;;
  *) fail "unknown case" ;;
esac

# The program and everything it starts run in a process group of their own
# (timeout's), ended as a whole when the time is up.
limit=45
run() {
  # shellcheck disable=SC2086 # the mode is one word, or none
  timeout --kill-after=5 $limit "$program" $mode
}

case $case in
  gdb_*)
    out=$(export TAVIK_VEXLO_ATTACH=yes TAVIK_JIT_DEBUGGER="$value"; run 2>&1)
    status=$?
    printf '%s\n' "$out"
    [ $status -ne 124 ] && [ $status -ne 137 ] || fail "still running after $limit s: ended"
    check_stop $word $stops
    printf '%s\n' "$out" | sed -n '/SIGTRAP/,$p' | grep -q "^\*\*\*\* exception(205): $report\$" ||
      fail "no report after the stop"
    printf '%s\n' "$out" | grep -q 'exited with code 0310' || fail "did not end with 200"
    [ $status -eq 200 ] || fail "exited with $status" ;;
  *)
    env -u TAVIK_VEXLO_ATTACH -u TAVIK_JIT_DEBUGGER "$program" $mode >"$work/plain.out" 2>"$work/plain.err"
    plain=$?
    (export TAVIK_VEXLO_ATTACH=yes TAVIK_JIT_DEBUGGER="$value"; run >"$work/out" 2>"$work/err")
    status=$?
    cat "$work/out" "$work/err"
    [ -e "$marker" ] || fail "the template did not run"
    [ $plain -eq 200 ] || fail "the run without the attach exited with $plain"
    [ $status -eq $plain ] || fail "exited with $status, not $plain"
    cmp "$work/plain.out" "$work/out" || fail "the standard output changed"
    cmp "$work/plain.err" "$work/err" || fail "the standard error changed" ;;
esac
echo "passed: $case"
