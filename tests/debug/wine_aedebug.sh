# Sourced by the tests that set the AeDebug "Debugger" value of the build's
# Wine prefix for a moment, with $wine_run, $view (the registry view the
# program reads: /reg:32 or /reg:64) and fail() defined. It makes a fresh
# directory $work, the current one, and saves the AeDebug key there;
# restore puts the value back as it was, at once or when the test ends.
key='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
work=$(mktemp -d) || exit 1
cd "$work" || exit 1

reg() { "$wine_run" reg "$@" "$view" >/dev/null 2>&1; }
reg export "$key" saved.reg /y || fail "cannot save the AeDebug key"
restored=no
restore() {
  [ $restored = yes ] && return
  restored=yes
  if tr -d '\000' <saved.reg | grep -q '^"Debugger"='; then
    reg import saved.reg || echo "could not restore the AeDebug value" >&2
  else
    reg delete "$key" /v Debugger /f
  fi
}
trap 'restore; cd /; rm -rf "$work"' EXIT

# The test debugger lies beside the program, where the start looks first;
# its log goes to the current directory, which it shares with the program.
debugger="vexlo_test_debugger.exe %ld %ld debugger.log"
