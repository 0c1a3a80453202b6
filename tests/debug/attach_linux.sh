#!/bin/sh
# Runs the attach probe with TAVIK_JIT_DEBUGGER set for one case and checks
# what happened. Usage: attach_linux.sh PROBE GDB CASE
set -u
probe=$1 gdb=$2 case=$3
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
marker=$work/started
fail() { echo "FAILED ($case): $1"; exit 1; }

# gdb attaches, signals from its shell, and lets the process run to its end.
attach_with_gdb="$gdb -q -batch -nx -p %d -ex 'shell printf x >&%d' -ex continue"
long=$(printf '%0200d' 0)

expect=refused args=
case $case in
  gdb) expect=attached value=$attach_with_gdb ;;
  gdb_break) expect=attached value=$attach_with_gdb args=--break ;;
  signals) expect=attached value=": %d; touch $marker; printf x >&%d" ;;
  never_signals) value="touch $marker; exit 0; %d %d" ;;
  unstartable) value="/nonexistent/debugger %d %d" ;;
  unset) value= ;;
  too_long) value="touch $marker; : $long" ;;
  unsafe_template) value="touch $marker; : %s %d" ;;
  three_conversions) value="touch $marker; : %d %d %d" ;;
  *) fail "unknown case" ;;
esac

# VEXLO_CHILD_LAUNCHER, a ';'-list from the environment, goes in front of
# the probe: the test command's memory check puts valgrind there.
run_probe() (
  IFS=';'
  set -f
  exec ${VEXLO_CHILD_LAUNCHER:-} "$probe" "$@"
)

if [ "$case" = unset ]; then
  out=$(unset TAVIK_JIT_DEBUGGER; run_probe $expect $args 2>&1)
else
  # The output is read to its end, so gdb too has gone when this returns.
  out=$(export TAVIK_JIT_DEBUGGER="$value"; run_probe $expect $args 2>&1)
fi
status=$?
printf '%s\n' "$out"
[ $status -eq 0 ] || fail "probe exited with $status"
has() { printf '%s\n' "$out" | grep -q "$1"; }

case $case in
  gdb)
    has '^under_debugger after=1$' || fail "not traced after the attach"
    has 'exited normally' || fail "gdb did not see the process end" ;;
  gdb_break)
    has 'SIGTRAP' || fail "gdb saw no breakpoint trap"
    has '^returned from the break$' || fail "did not go on after the break" ;;
  signals)
    [ -e "$marker" ] || fail "the command did not run"
    has '^under_debugger after=0$' || fail "traced without a debugger" ;;
  never_signals)
    [ -e "$marker" ] || fail "the command did not run" ;;
  too_long | unsafe_template | three_conversions)
    [ ! -e "$marker" ] || fail "a command was started" ;;
esac
echo "passed: $case"
