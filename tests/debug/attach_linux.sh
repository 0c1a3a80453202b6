#!/bin/sh
# Runs the attach probe with TAVIK_JIT_DEBUGGER set for one case and checks
# what happened. Usage: attach_linux.sh PROBE GDB LLDB CASE
# The probe holds descriptors up to past 10, as a program with files open
# does, and the shells run are /bin/sh (dash on Debian): the number on the
# command line must suit both.
set -u
probe=$1 gdb=$2 lldb=$3 case=$4
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
marker=$work/started
fail() { echo "FAILED ($case): $1"; exit 1; }
export SHELL=/bin/sh

# gdb attaches, signals from its shell, and then lets the process go on:
# to its end, or, with detach, on its own.
gdb_signals="$gdb -q -batch -nx -p %d -ex 'shell printf x >&%d'"
# gdb signals and waits at its prompt, here fed from the standard input.
gdb_prompt="$gdb -q -nx -p %d -ex 'shell printf x >&%d'"
# The same at a terminal, where the input has no end: the python option
# makes gdb quit when the process ends, instead of outliving it at its
# prompt. The command writes its shell's number, which gdb's then is.
gdb_quits="echo \$\$ >$work/gdb; exec $gdb_prompt -ex 'python gdb.events.exited.connect(lambda e: gdb.execute(\"quit\"))'"
# lldb signals from its own shell, then lets go. lldb 14 runs that command
# with every shell character escaped and only the standard descriptors: it
# copies a byte to the event through the descriptors of the command's shell.
lldb_detaches="$lldb -b -x -p %d -o \"platform shell -- dd if=/proc/\$\$/cmdline \
of=/proc/\$\$/fd/%d bs=1 count=1\" -o 'process detach'"
# What the started command holds, the listing's own directory aside.
listed=$work/descriptors
list_descriptors=": %d; ls -l /proc/self/fd >$listed; printf x >&%d"
long=$(printf '%0200d' 0)

expect=refused args= input= closed=
case $case in
  gdb) expect=attached value="$gdb_signals -ex continue" ;;
  gdb_break) expect=attached value="$gdb_signals -ex continue" args=--break ;;
  gdb_detach_break) expect=attached value="$gdb_signals -ex detach" args=--break ;;
  gdb_prompt_break) expect=attached value=$gdb_prompt args=--break input='continue
continue' ;;
  gdb_prompt_quits) expect=attached value=$gdb_quits args=--break ;;
  gdb_subreaper) expect=attached value="$gdb_signals -ex continue" args=--subreaper ;;
  gdb_detach_subreaper) expect=attached value="$gdb_signals -ex detach" args="--subreaper --break" ;;
  gdb_namespace) expect=attached value="$gdb_signals -ex continue" args=--subreaper ;;
  gdb_detach_namespace) expect=attached value="$gdb_signals -ex detach" args=--subreaper ;;
  lldb_detach_break) expect=attached value=$lldb_detaches args=--break ;;
  descriptors) expect=attached value=$list_descriptors ;;
  closed_stdio) expect=attached value=$list_descriptors closed=yes ;;
  gdb_closed_stdio) expect=attached value="$gdb_signals -ex continue" closed=yes ;;
  signals) expect=attached value=": %d; touch $marker; printf x >&%d" ;;
  signals_subreaper) expect=attached value=": %d; printf x >&%d; sleep 0.3" args=--subreaper ;;
  leaves_child_subreaper) value=": %d; sleep 3 & touch $marker; exit 0" args=--subreaper ;;
  never_signals) value="touch $marker; exit 0; %d %d" ;;
  unstartable) value="/nonexistent/debugger %d %d" ;;
  unset) value= ;;
  too_long) value="touch $marker; : $long" ;;
  unsafe_template) value="touch $marker; : %s %d" ;;
  three_conversions) value="touch $marker; : %d %d %d" ;;
  *) fail "unknown case" ;;
esac

# The probe and everything it starts run in a process group of their own
# (timeout's), which is ended as a whole when the time is up: a blocked
# attach fails the test and leaves nothing behind. VEXLO_CHILD_LAUNCHER, a
# ';'-list from the environment, goes in front of the probe: the test
# command's memory check puts valgrind there.
limit=45
# The *_namespace cases run the probe as the first process of a new pid
# namespace, with its own /proc, as a container's first process runs.
in_namespace=
case $case in
  *_namespace)
    unshare -fp --mount-proc true 2>/dev/null ||
      { echo "skipped: the kernel refuses a new pid namespace here"; exit 77; }
    in_namespace="unshare;-fp;--mount-proc" ;;  # split as the launcher is
esac
run_probe() (
  IFS=';'
  set -f
  printf '%s\n' "$input" >"$work/input"
  exec timeout --kill-after=5 $limit $in_namespace ${VEXLO_CHILD_LAUNCHER:-} "$probe" "$@" <"$work/input"
)

if [ "$case" = gdb_prompt_quits ]; then
  # gdb's commands come from a pipe that stays open, as a terminal does: it
  # reads no end of its input, and only the python option ends it.
  mkfifo "$work/commands" || fail "no fifo"
  (printf 'continue\ncontinue\n' && exec sleep $limit) >"$work/commands" &
  feeder=$!
  (export TAVIK_JIT_DEBUGGER="$value"
    exec timeout --kill-after=5 $limit "$probe" $expect --hold-descriptors $args) \
    <"$work/commands" >"$work/out" 2>&1
  status=$?
  out=$(cat "$work/out")
  gdb_pid=$(cat "$work/gdb" 2>/dev/null)
  # Gone, or a zombie that nobody has reaped yet.
  running() { [ -n "$gdb_pid" ] && [ -e /proc/$gdb_pid ] &&
    ! grep -q '^[0-9]* (.*) Z' /proc/$gdb_pid/stat 2>/dev/null; }
  tries=0
  while running && [ $tries -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  if running; then
    kill -9 "$gdb_pid" "$feeder"
    printf '%s\n' "$out"
    fail "gdb $gdb_pid still runs after the process ended"
  fi
  kill "$feeder"
elif [ -n "$closed" ]; then
  # The probe closes its standard input and output and every descriptor
  # past its standard error, so the attach's own take the lowest numbers:
  # the event's write end the very number the command gets it at.
  out=$(export TAVIK_JIT_DEBUGGER="$value"; run_probe $expect --closed-stdio $args 2>&1)
elif [ "$case" = unset ]; then
  out=$(unset TAVIK_JIT_DEBUGGER; run_probe $expect --hold-descriptors $args 2>&1)
else
  # The output is read to its end, so the debugger too has gone when this
  # returns.
  out=$(export TAVIK_JIT_DEBUGGER="$value"; run_probe $expect --hold-descriptors $args 2>&1)
fi
status=$?
printf '%s\n' "$out"
[ $status -ne 124 ] && [ $status -ne 137 ] || fail "still blocked after $limit s: ended"
[ $status -eq 0 ] || fail "probe exited with $status"
has() { printf '%s\n' "$out" | grep -q "$1"; }

case $case in
  gdb)
    has '^under_debugger after=1$' || fail "not traced after the attach"
    has 'exited normally' || fail "gdb did not see the process end" ;;
  gdb_closed_stdio)
    has '^under_debugger after=1$' || fail "not traced after the attach" ;;
  gdb_prompt_quits)
    [ -n "$gdb_pid" ] || fail "gdb did not start"
    has 'SIGTRAP' || fail "gdb saw no breakpoint trap"
    has '^returned from the break$' || fail "did not go on after the break" ;;
  gdb_break | gdb_prompt_break)
    has 'SIGTRAP' || fail "gdb saw no breakpoint trap"
    has '^returned from the break$' || fail "did not go on after the break" ;;
  gdb_subreaper | gdb_namespace)
    has '^under_debugger after=1$' || fail "not traced after the attach"
    has '^waitpid sees none$' || fail "the program's wait saw a child" ;;
  gdb_detach_subreaper | gdb_detach_namespace | signals_subreaper | leaves_child_subreaper)
    has '^waitpid sees none$' || fail "the program's wait saw a child"
    has '^left behind=0$' || fail "a child was left for the program to reap" ;;
  gdb_detach_break | lldb_detach_break)
    # The debugger is gone when the attach returns: no break, a normal end.
    has '^under_debugger after=0$' || fail "still traced after the detach"
    ! has 'SIGTRAP' || fail "a breakpoint trap" ;;
  closed_stdio)
    # Closed in the command as in the program: nothing of the attach's
    # lies at 0 or 1 (the listing's own output is 1).
    held=$(grep -v ' -> /proc/[0-9]*/fd$' "$listed" | sed -n 's/.* \([0-9]*\) -> .*/\1/p' |
      sort -n | tr '\n' ' ')
    cat "$listed"
    [ "$held" = "1 2 3 " ] || fail "the command holds descriptors $held" ;;
  descriptors)
    held=$(grep -v ' -> /proc/[0-9]*/fd$' "$listed" | sed -n 's/.* \([0-9]*\) -> .*/\1/p' |
      sort -n | tr '\n' ' ')
    cat "$listed"
    [ "$held" = "0 1 2 3 " ] || fail "the command holds descriptors $held" ;;
  signals)
    [ -e "$marker" ] || fail "the command did not run"
    has '^under_debugger after=0$' || fail "traced without a debugger" ;;
  never_signals)
    [ -e "$marker" ] || fail "the command did not run" ;;
  too_long | unsafe_template | three_conversions)
    [ ! -e "$marker" ] || fail "a command was started" ;;
esac
echo "passed: $case"
