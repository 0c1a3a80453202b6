#!/bin/sh
# A process that runs with privileges its invoker lacks ignores the
# invoker's TAVIK_JIT_DEBUGGER. The probe is copied twice into a fresh
# directory: once set-user-ID root, once plain, and both run as an
# unprivileged user (setpriv) with a template that would leave a mark.
# The plain copy must attach; the set-user-ID one must refuse and start
# nothing. Usage: attach_privileged.sh PROBE
# Making a set-user-ID root file needs root: anywhere else the script says
# so and exits with 77, which the test counts as skipped.
set -u
probe=$1
fail() { echo "FAILED: $1"; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "not root: a set-user-ID root copy cannot be made here"; exit 77; }
command -v setpriv >/dev/null || fail "setpriv (util-linux) is missing"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
mkdir "$work/marks" && chmod 777 "$work/marks"
cp "$probe" "$work/plain" && chmod 755 "$work/plain"
cp "$probe" "$work/privileged" && chown root:root "$work/privileged" && chmod 4755 "$work/privileged" ||
  fail "cannot make the set-user-ID copy"

# run COPY EXPECTED: the copy as user and group 65534, nothing inherited.
run() {
  TAVIK_JIT_DEBUGGER="touch $work/marks/$1; : %d; printf x >&%d" \
    timeout --kill-after=5 45 setpriv --reuid=65534 --regid=65534 --clear-groups "$work/$1" "$2" 2>&1
}

out=$(run plain attached)
status=$?
printf '%s\n' "$out"
[ $status -eq 0 ] || fail "the plain copy exited with $status"
[ -e "$work/marks/plain" ] || fail "the plain copy did not run its template"

out=$(run privileged refused)
status=$?
printf '%s\n' "$out"
[ $status -eq 0 ] || fail "the set-user-ID copy exited with $status (is $work on a nosuid mount?)"
[ ! -e "$work/marks/privileged" ] || fail "the set-user-ID copy ran the invoker's template"
echo "passed"
