#!/bin/sh
# A process that runs with privileges its invoker lacks still reports an
# exception that ends it through std::terminate, but ignores the invoker's
# TAVIK_VEXLO_TRACE: the frames would read files (debug information) as the
# privileged user. As trace_privileged.sh does, the terminate child is
# copied once set-user-ID root and once plain, and both run as an
# unprivileged user with the trace asked for. The plain copy shows the
# frames; the set-user-ID one shows the plain copy's report without them,
# thread numbers aside. Usage: terminate_privileged.sh CHILD
set -u
. "$(dirname "$0")/../support/setuid_copies.sh" "$1"

# run COPY: the copy's standard output, its numbers as N.
run() {
  TAVIK_VEXLO_TRACE=yes as_invoker "$work/$1" worker_throws 2>/dev/null | sed 's/thread [0-9]*/thread N/'
}

out=$(run plain)
printf '%s\n' "$out"
case $out in
  *"**** terminate called in thread N"*"**** thrown from:"*) ;;
  *) fail "the plain copy shows no report with frames" ;;
esac
report=${out%%"
**** thrown from:"*}

out=$(run privileged)
printf '%s\n' "$out"
[ "$out" = "$report" ] || fail "the set-user-ID copy did not give the report without its frames"
echo "passed"
