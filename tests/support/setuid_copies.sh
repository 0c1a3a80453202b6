# Sourced by the tests of what a process that runs with privileges its
# invoker lacks ignores. Copies PROGRAM twice into a fresh directory $work:
# $work/plain, and $work/privileged, set-user-ID root; the test runs both
# as an unprivileged user with as_invoker. Making a set-user-ID root file
# needs root: anywhere else it says so and exits with 77, which the test
# counts as skipped. Usage: . setuid_copies.sh PROGRAM
fail() { echo "FAILED: $1"; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "not root: a set-user-ID root copy cannot be made here"; exit 77; }
command -v setpriv >/dev/null || fail "setpriv (util-linux) is missing"
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$1" "$work/plain" && chmod 755 "$work/plain"
cp "$1" "$work/privileged" && chown root:root "$work/privileged" && chmod 4755 "$work/privileged" ||
  fail "cannot make the set-user-ID copy"

# as_invoker COMMAND...: as user and group 65534, nothing inherited.
as_invoker() {
  timeout --kill-after=5 45 setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
}
