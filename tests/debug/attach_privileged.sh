#!/bin/sh
# A process that runs with privileges its invoker lacks ignores the
# invoker's TAVIK_JIT_DEBUGGER. The probe is copied twice into a fresh
# directory: once set-user-ID root, once plain, and both run as an
# unprivileged user (setpriv) with a template that would leave a mark.
# The plain copy must attach; the set-user-ID one must refuse and start
# nothing. Usage: attach_privileged.sh PROBE
set -u
. "$(dirname "$0")/../support/setuid_copies.sh" "$1"
mkdir "$work/marks" && chmod 777 "$work/marks"

# run COPY EXPECTED: the copy with a template that would leave a mark.
run() {
  TAVIK_JIT_DEBUGGER="touch $work/marks/$1; : %d; printf x >&%d" as_invoker "$work/$1" "$2" 2>&1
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
