# Sourced by the tests that stop a program at its throw under a real gdb,
# whose output, the program's and gdb's merged, is in $out, and which define
# fail(). check_stop WORD checks the line the program writes before the
# stop ("thrown", or "rethrown" for a rethrow): the number of frames it
# says the thrower is up from the stop must lead, in the stop's backtrace,
# to the frame of the function that the program printed as thrower=, at its
# throw_line=.
check_stop() {
  thrower=$(printf '%s\n' "$out" | sed -n 's/^thrower=\([a-z_]*\)$/\1/p')
  line=$(printf '%s\n' "$out" | sed -n 's/^throw_line=\([0-9][0-9]*\)$/\1/p')
  [ -n "$thrower" ] && [ -n "$line" ] || fail "the program printed no thrower"
  ups=$(printf '%s\n' "$out" |
    sed -n "s/^vexlo: .*stopping where .* was $1, before the monitor converts it: the ${1%thrown}thrower is \([0-9]*\) frames* up\$/\1/p")
  [ -n "$ups" ] || fail "no line before the stop says how far up the thrower is"
  [ "$(printf '%s\n' "$ups" | wc -l)" -eq 1 ] || fail "more than one line before a stop"
  printf '%s\n' "$out" | sed -n '/SIGTRAP/,$p' |
    grep -Eq "^#$ups +(0x[0-9a-f]+ in )?(\(anonymous namespace\)::)?$thrower \(.* at .*throw_site_debuggee.cpp:$line\$" ||
    fail "frame $ups of the stop's stack is not $thrower at line $line"
}
