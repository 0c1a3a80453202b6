# Sourced by the tests that stop a program at its throw under a real gdb,
# whose output, the program's and gdb's merged, is in $out, and which define
# fail(). check_stop WORD STOPS checks that the program stopped STOPS times,
# each after a line that says what happened ("thrown", or "rethrown" for a
# rethrow): the number of frames it says the thrower is up from the stop
# must lead, in the stop's backtrace, to the frame of the function that the
# program printed as thrower=, at its throw_line=.
check_stop() {
  thrower=$(printf '%s\n' "$out" | sed -n 's/^thrower=\([a-z_]*\)$/\1/p')
  line=$(printf '%s\n' "$out" | sed -n 's/^throw_line=\([0-9][0-9]*\)$/\1/p')
  [ -n "$thrower" ] && [ -n "$line" ] || fail "the program printed no thrower"
  [ "$(printf '%s\n' "$out" | grep -c SIGTRAP)" -eq "$2" ] || fail "not stopped $2 times"
  ups=$(printf '%s\n' "$out" |
    sed -n "s/^vexlo: .*stopping where .* was $1, before the monitor converts it: the ${1%thrown}thrower is \([0-9]*\) frames* up\$/\1/p")
  [ "$(printf '%s\n' "$ups" | grep -c .)" -eq "$2" ] ||
    fail "not one line before each stop that says how far up the thrower is"
  for n in $ups; do
    printf '%s\n' "$out" | sed -n '/SIGTRAP/,$p' |
      grep -Eq "^#$n +(0x[0-9a-f]+ in )?(\(anonymous namespace\)::)?$thrower \(.* at .*throw_site_debuggee.cpp:$line\$" ||
      fail "frame $n of the stop's stack is not $thrower at line $line"
  done
}
