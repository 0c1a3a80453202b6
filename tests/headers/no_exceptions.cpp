// A user's program built without exceptions: the headers it can use (the
// debugger helpers, the entry wrapper, the shared range and callback types)
// compile, link and answer. Run with "empty", it calls an empty callback,
// which ends the process as a std::function does in such a program.
#include <tavik/config.hpp>
#include <tavik/debug.hpp>
#include <tavik/unit_test/basic_cstring.hpp>
#include <tavik/unit_test/callback.hpp>
#include <tavik/vexlo_main.hpp>

#include "support/checks.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__cpp_exceptions) || defined(__EXCEPTIONS) || defined(_CPPUNWIND)
#  error "this program is meant to be built without exceptions"
#endif

namespace {

using vexlo_test::check;

int starts = 0;
void count_start(tavik::debug::dbg_startup_info const&) { ++starts; }

int monitored_main(int, char**) {
  tavik::debug::detect_memory_leaks(true);
  tavik::debug::break_memory_alloc(7L);
  check(tavik::debug::set_debugger("gdb", &count_start).empty(), "set_debugger answers \"\"");
  check(starts == 0, "set_debugger never calls its starter");
  check(tavik::debug::under_debugger() == tavik::debug::under_debugger(), "under_debugger answers");

  tavik::unit_test::callback1<tavik::debug::dbg_startup_info const&> starter(&count_start);
  tavik::debug::dbg_startup_info const info = {1, 2, false, tavik::unit_test::const_string("x")};
  starter(info);
  check(starts == 1, "a callback calls its callable");
  check(tavik::unit_test::const_string("abc", 2) == "ab", "a range compares by its characters");
  return vexlo_test::checks_result();
}

// The standard error has no buffer to allocate in a signal handler.
extern "C" void on_abort(int) {
  std::fputs("an empty handle ends the process\n", stderr);
  std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "empty") == 0) {
    std::signal(SIGABRT, on_abort);
    tavik::unit_test::callback1<int> const empty;
    empty(1);
    std::puts("the empty handle returned");
    return 1;
  }
  return tavik::vexlo_main(&monitored_main, argc, argv);
}
