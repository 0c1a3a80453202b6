#!/bin/sh
# Runs the throw-site debuggee under Wine with TAVIK_VEXLO_ATTACH=yes and
# the AeDebug "Debugger" value of the build's prefix set for one case,
# checks what happened, and puts the value back as it was. VIEW is the
# registry view that the program reads (/reg:32 or /reg:64).
# Usage: attach_at_throw_wine.sh WINE_RUN PROGRAM CASE VIEW
#   attach         the test debugger attaches at the throw and sees one
#                  breakpoint beside the attach's own, after the line that
#                  says how far up the thrower is; the report and 200 follow
#   never_signals  no debugger comes: the output and status are those of a
#                  run without TAVIK_VEXLO_ATTACH, byte for byte
# A stop once for one exception is not tried here: under Wine, once a
# debugger is attached, a rethrow (an exception_ptr's, or the `throw;` that
# takes a record through an outer monitor) ends the process in its search,
# whether the library stops or not.
set -u
wine_run=$1 program=$2 case=$3 view=$4
fail() { echo "FAILED ($case): $1"; exit 1; }
. "$(dirname "$0")/wine_aedebug.sh"
case $case in
  attach) value=$debugger ;;
  never_signals) value="$debugger --no-signal" ;;
  *) fail "unknown case" ;;
esac

limit=150
run() {
  timeout --kill-after=5 $limit "$wine_run" "$program"
}
# The run without the attach comes first, with no value set at all.
reg delete "$key" /v Debugger /f
plain=$(env -u TAVIK_VEXLO_ATTACH "$wine_run" "$program" 2>&1)
plain_status=$?
# The C runtime ends the lines of the standard error with a carriage return.
plain=$(printf '%s\n' "$plain" | tr -d '\r')
reg add "$key" /v Debugger /t REG_SZ /d "$value" /f || fail "cannot set the AeDebug value"
out=$(TAVIK_VEXLO_ATTACH=yes run 2>&1)
status=$?
out=$(printf '%s\n' "$out" | tr -d '\r')
restore  # at once: other programs of the prefix may need the value
printf '%s\n' "$out"
[ $status -ne 124 ] && [ $status -ne 137 ] || fail "still blocked after $limit s: ended"
# The debugger ends with the program; wait for its last line.
tries=0
until grep -q '^done' debugger.log 2>/dev/null || grep -q '^ended without signalling' debugger.log 2>/dev/null; do
  tries=$((tries + 1))
  [ $tries -le 600 ] || fail "the debugger did not end"
  sleep 0.2
done
cat debugger.log
[ $plain_status -eq 200 ] || fail "the run without the attach exited with $plain_status"
[ $status -eq 200 ] || fail "exited with $status"

has() { printf '%s\n' "$out" | grep -q "$1"; }
case $case in
  never_signals)
    [ "$out" = "$plain" ] || fail "the output is not that of a run without the attach" ;;
  *)
    grep -q '^attached ' debugger.log || fail "the debugger did not attach"
    # The attach's own breakpoint comes first, in a thread that the system
    # starts for it; the stop at the throw is the only other one.
    attach_thread=$(sed -n 's/^breakpoint thread=//p' debugger.log | head -n 1)
    [ "$(grep -c '^breakpoint thread=' debugger.log)" -eq 2 ] &&
      [ "$(grep -c "^breakpoint thread=$attach_thread\$" debugger.log)" -eq 1 ] ||
      fail "not one stop beside the attach's own breakpoint"
    has "^vexlo: the just-in-time debugger attached; stopping where std::runtime_error was thrown, before the monitor converts it: the thrower is [0-9]* frames* up\$" ||
      fail "no line before the stop says how far up the thrower is"
    has "^\*\*\*\* exception(205): std::runtime_error: thrown where the debugger stops\$" ||
      fail "no report after the stop" ;;
esac
echo "passed: $case"
