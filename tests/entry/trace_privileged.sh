#!/bin/sh
# A process that runs with privileges its invoker lacks ignores the
# invoker's TAVIK_VEXLO_TRACE: the trace would read files (debug
# information) as the privileged user. The entry child is copied twice into
# a fresh directory, once set-user-ID root, once plain, and both run as an
# unprivileged user (setpriv) with the trace asked for. The plain copy
# shows the trace; the set-user-ID one shows the plain copy's report
# without it, byte for byte. Usage: trace_privileged.sh CHILD
set -u
. "$(dirname "$0")/../support/setuid_copies.sh" "$1"

# run COPY: the copy with the trace asked for, its standard output only.
run() {
  TAVIK_VEXLO_TRACE=yes as_invoker "$work/$1" throw_from_stoi 2>/dev/null
}

out=$(run plain)
status=$?
printf '%s\n' "$out"
[ $status -eq 200 ] || fail "the plain copy exited with $status"
case $out in
  *"**** thrown from:"*) ;;
  *) fail "the plain copy shows no trace" ;;
esac
# The report as it is without the trace: everything before the trace's
# first line (the C++ runtime decides the exception's text).
report=${out%%"
**** thrown as:"*}
[ "$report" != "$out" ] || fail "the plain copy's trace does not begin with the real type"

out=$(run privileged)
status=$?
printf '%s\n' "$out"
[ $status -eq 200 ] || fail "the set-user-ID copy exited with $status (is $work on a nosuid mount?)"
[ "$out" = "$report" ] || fail "the set-user-ID copy followed the invoker's TAVIK_VEXLO_TRACE"
echo "passed"
