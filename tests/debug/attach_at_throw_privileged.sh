#!/bin/sh
# A process that runs with privileges its invoker lacks never starts a
# debugger at a throw: it ignores the invoker's TAVIK_VEXLO_ATTACH, and the
# invoker's template too where the program asks for the attach itself. The
# throw-site debuggee is copied twice into a fresh directory, once
# set-user-ID root, once plain, and both run as an unprivileged user
# (setpriv) with a template that would leave a mark, its throw under a
# monitor that the program asks to attach, inside vexlo_main's. The plain
# copy must run the template; the set-user-ID one must not, and its output
# and status must be those of a run without the attach asked for.
# Usage: attach_at_throw_privileged.sh PROGRAM
set -u
. "$(dirname "$0")/../support/setuid_copies.sh" "$1"
mkdir "$work/marks" && chmod 777 "$work/marks"

# run COPY: the copy with the attach and a template that leaves a mark.
run() {
  TAVIK_VEXLO_ATTACH=yes TAVIK_JIT_DEBUGGER="touch $work/marks/$1; : %d; printf x >&%d" \
    as_invoker "$work/$1" monitors 2>&1
}

out=$(run plain)
status=$?
printf '%s\n' "$out"
[ $status -eq 200 ] || fail "the plain copy exited with $status"
[ -e "$work/marks/plain" ] || fail "the plain copy did not run its template"

# Without the variables: no template, no attach asked for.
expected=$(unset TAVIK_VEXLO_ATTACH TAVIK_JIT_DEBUGGER; as_invoker "$work/plain" monitors 2>&1)
out=$(run privileged)
status=$?
printf '%s\n' "$out"
[ $status -eq 200 ] || fail "the set-user-ID copy exited with $status (is $work on a nosuid mount?)"
[ ! -e "$work/marks/privileged" ] || fail "the set-user-ID copy ran the invoker's template"
[ "$out" = "$expected" ] || fail "the set-user-ID copy's output is not that of a run without the attach"
echo "passed"
