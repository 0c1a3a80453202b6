#!/bin/sh
# Runs the throw-site debuggee under Wine with TAVIK_VEXLO_ATTACH=yes and
# the AeDebug "Debugger" value of the build's prefix set for one case,
# checks what happened, and puts the value back as it was. VIEW is the
# registry view that the program reads (/reg:32 or /reg:64).
# Usage: attach_at_throw_wine.sh WINE_RUN PROGRAM CASE VIEW
#   attach         the test debugger attaches at the throw and sees one
#                  breakpoint, in the program's thread, after the line that
#                  says how far up the thrower is; the report and 200 follow
#   rethrown_once  one exception_ptr rethrown under two monitors that
#                  attach: one breakpoint only
#   never_signals  no debugger comes: the output and status are those of a
#                  run without TAVIK_VEXLO_ATTACH, byte for byte
set -u
wine_run=$1 program=$2 case=$3 view=$4
key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
work=$(mktemp -d) || exit 1
cd "$work" || exit 1
fail() { echo "FAILED ($case): $1"; exit 1; }

reg() { "$wine_run" reg "$@" "$view" >/dev/null 2>&1; }
reg export "$key" saved.reg /y || fail "cannot save the AeDebug key"
restored=no
restore() {
  [ $restored = yes ] && return
  restored=yes
  if tr -d '\000' <saved.reg | grep -q '^"Debugger"='; then
    reg import saved.reg || echo "could not restore the AeDebug value" >&2
  else
    reg delete "$key" /v Debugger /f
  fi
}
trap 'restore; cd /; rm -rf "$work"' EXIT

# The debugger lies beside the program, where the start looks first; its
# log goes to the current directory, which it shares with the program.
debugger="vexlo_test_debugger.exe %ld %ld debugger.log"
mode= word=thrown
case $case in
  attach) value=$debugger ;;
  rethrown_once) value=$debugger mode=rethrown word=rethrown ;;
  never_signals) value="$debugger --no-signal" ;;
  *) fail "unknown case" ;;
esac

limit=150
run() {
  # shellcheck disable=SC2086 # the mode is one word, or none
  timeout --kill-after=5 $limit "$wine_run" "$program" $mode
}
# The run without the attach comes first, with no value set at all.
reg delete "$key" /v Debugger /f
plain=$(env -u TAVIK_VEXLO_ATTACH "$wine_run" "$program" $mode 2>&1)
plain_status=$?
reg add "$key" /v Debugger /t REG_SZ /d "$value" /f || fail "cannot set the AeDebug value"
out=$(TAVIK_VEXLO_ATTACH=yes run 2>&1)
status=$?
restore  # at once: other programs of the prefix may need the value
printf '%s\n' "$out"
[ $status -ne 124 ] && [ $status -ne 137 ] || fail "still blocked after $limit s: ended"
[ $plain_status -eq 200 ] || fail "the run without the attach exited with $plain_status"
[ $status -eq 200 ] || fail "exited with $status"

# The debugger ends with the program; wait for its last line.
tries=0
until grep -q '^done' debugger.log 2>/dev/null || grep -q '^ended without signalling' debugger.log 2>/dev/null; do
  tries=$((tries + 1))
  [ $tries -le 600 ] || fail "the debugger did not end"
  sleep 0.2
done
cat debugger.log
has() { printf '%s\n' "$out" | grep -q "$1"; }
case $case in
  never_signals)
    [ "$out" = "$plain" ] || fail "the output is not that of a run without the attach" ;;
  *)
    grep -q '^attached ' debugger.log || fail "the debugger did not attach"
    [ "$(grep -c '^breakpoint thread=' debugger.log)" -eq 1 ] || fail "not exactly one breakpoint"
    has "^vexlo: the just-in-time debugger attached; stopping where std::runtime_error was $word, before the monitor converts it: the ${word%thrown}thrower is [0-9]* frames* up\$" ||
      fail "no line before the stop says how far up the thrower is"
    has "^\*\*\*\* exception(205): std::runtime_error: $word where the debugger stops\$" ||
      fail "no report after the stop" ;;
esac
echo "passed: $case"
