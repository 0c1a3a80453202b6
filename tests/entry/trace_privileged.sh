#!/bin/sh
# A process that runs with privileges its invoker lacks ignores the
# invoker's TAVIK_VEXLO_TRACE: the trace would read files (debug
# information) as the privileged user. The entry child is copied twice into
# a fresh directory, once set-user-ID root, once plain, and both run as an
# unprivileged user (setpriv) with the trace asked for. The plain copy
# shows the trace; the set-user-ID one shows the plain copy's report
# without it, byte for byte. Usage: trace_privileged.sh CHILD
# Making a set-user-ID root file needs root: anywhere else the script says
# so and exits with 77, which the test counts as skipped.
set -u
child=$1
fail() { echo "FAILED: $1"; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "not root: a set-user-ID root copy cannot be made here"; exit 77; }
command -v setpriv >/dev/null || fail "setpriv (util-linux) is missing"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$child" "$work/plain" && chmod 755 "$work/plain"
cp "$child" "$work/privileged" && chown root:root "$work/privileged" && chmod 4755 "$work/privileged" ||
  fail "cannot make the set-user-ID copy"

# run COPY: the copy as user and group 65534, its standard output only.
run() {
  TAVIK_VEXLO_TRACE=yes timeout --kill-after=5 45 \
    setpriv --reuid=65534 --regid=65534 --clear-groups "$work/$1" throw_from_stoi 2>/dev/null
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
