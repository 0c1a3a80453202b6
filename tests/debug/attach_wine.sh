#!/bin/sh
# Runs the attach probe under Wine with the AeDebug "Debugger" value of the
# build's prefix set for one case, checks what happened, and puts the value
# back as it was. VIEW is the registry view that the probe reads: /reg:32
# for a 32-bit probe, /reg:64 for a 64-bit one.
# Usage: attach_wine.sh WINE_RUN PROBE_EXE CASE VIEW
set -u
wine_run=$1 probe=$2 case=$3 view=$4
fail() { echo "FAILED ($case): $1"; exit 1; }
. "$(dirname "$0")/wine_aedebug.sh"
# Wine's own default: a crash reporter, which stays attached and takes any
# breakpoint for a crash.
crash_reporter="winedbg --auto %ld %ld"
expect=refused args= value= type=REG_SZ
case $case in
  attach) expect=attached value=$debugger ;;
  attach_break) expect=attached value=$debugger args=--break ;;
  detach_break) expect=attached value="$debugger --detach" args=--break ;;
  crash_reporter) expect=attached value=$crash_reporter ;;
  crash_reporter_break) expect=attached value=$crash_reporter args=--break ;;
  # Taken as it is: no variable in it is expanded.
  expandable_string) expect=attached value=$debugger type=REG_EXPAND_SZ ;;
  missing) ;;
  # The bytes of "vexlo_test_debugger.exe %ld %ld debugger.log", NUL ended,
  # but not stored as a string.
  binary_value)
    value=$(printf '%s' "$debugger" | od -An -tx1 | tr -d ' \n')00 type=REG_BINARY ;;
  too_long) value="$debugger $(printf '%0200d' 0)" ;;
  unstartable) value='Z:\nonexistent\debugger.exe %ld %ld' ;;
  never_signals) value="$debugger --no-signal" ;;
  *) fail "unknown case" ;;
esac
if [ -n "$value" ]; then
  reg add "$key" /v Debugger /t $type /d "$value" /f || fail "cannot set the AeDebug value"
else
  reg delete "$key" /v Debugger /f
fi

# The probe and all it starts run in a process group of their own
# (timeout's), ended as a whole when the time is up.
limit=150
out=$(timeout --kill-after=5 $limit "$wine_run" "$probe" $expect $args 2>&1)
status=$?
restore  # at once: other programs of the prefix may need the value
printf '%s\n' "$out"
[ $status -ne 124 ] && [ $status -ne 137 ] || fail "still blocked after $limit s: ended"
has() { printf '%s\n' "$out" | grep -q "$1"; }
if [ $case = crash_reporter_break ]; then
  # The reporter takes the break for a crash, reports it and ends the
  # process inside the call (with whatever status it likes).
  has '^under_debugger before=0' || fail "the probe did not run"
  ! has '^attach_debugger=' || fail "the call returned"
  has '^System information:' || fail "no crash report"
  echo "passed: $case"
  exit 0
fi
[ $status -eq 0 ] || fail "probe exited with $status"
# Whatever the outcome, the attach keeps none of the handles it opened. A
# crash reporter stays attached and works on the process meanwhile, so the
# count is no longer the attach's alone: the other cases check it.
if [ $case != crash_reporter ]; then
  has '^handles before=\([0-9]*\) after=\1[^0-9]*$' || fail "handles left open"
fi

case $case in
  attach | attach_break | detach_break | expandable_string)
    # The debugger ends with the probe, or once it has let go; wait for its
    # last line.
    tries=0
    until grep -q '^done' debugger.log 2>/dev/null; do
      tries=$((tries + 1))
      [ $tries -le 600 ] || fail "the debugger did not end"
      sleep 0.2
    done
    cat debugger.log
    thread=$(printf '%s\n' "$out" | sed -n 's/^thread=\([0-9]*\).*/\1/p')
    process=$(printf '%s\n' "$out" | sed -n 's/^process=\([0-9]*\).*/\1/p')
    grep -q "^attached $process\$" debugger.log || fail "the debugger did not attach to the probe"
    # STARTF_USESHOWWINDOW and SW_SHOWNORMAL: its window shown normally.
    grep -q '^startup flags=1 show=1$' debugger.log || fail "not started shown normally" ;;
esac
case $case in
  attach | attach_break | crash_reporter | expandable_string)
    has '^under_debugger after=1' || fail "not under the debugger after the attach" ;;
esac
case $case in
  attach | expandable_string)
    ! grep -q "^breakpoint thread=$thread\$" debugger.log || fail "a breakpoint in the caller" ;;
  attach_break)
    grep -q "^breakpoint thread=$thread\$" debugger.log || fail "no breakpoint in the caller"
    has '^returned from the break' || fail "did not go on after the break" ;;
  detach_break)
    # Gone before the break: none is raised, and the process runs to its end.
    grep -q '^detached ' debugger.log || fail "the debugger did not let go"
    has '^under_debugger after=0' || fail "still under the debugger after the detach"
    has '^returned from the break' || fail "did not go on" ;;
  crash_reporter) ;;
  never_signals)
    grep -q '^ended without signalling' debugger.log || fail "the debugger did not run" ;;
  *)
    [ ! -e debugger.log ] || fail "a debugger was started" ;;
esac
echo "passed: $case"
