// A program whose main function fails under vexlo_main from a named
// function, at a line that it prints first (throw_line=, with the
// function's name as thrower=). With TAVIK_VEXLO_BREAK=yes under a
// debugger, or TAVIK_VEXLO_ATTACH=yes with a just-in-time debugger, it
// stops there before anything is unwound.
//   vexlo_throw_site_debuggee [nested | monitors | uncaptured | rethrown]
//   vexlo_throw_site_debuggee CAPTURE BREAK
// nested: the thrower throws with std::throw_with_nested. monitors: the
// throw escapes to a monitor of the program's own inside vexlo_main's, and
// the program asks that one to attach. uncaptured: as monitors, with that
// monitor's capture of the throw site switched off. rethrown: one
// exception_ptr is rethrown under a monitor of the program's own that
// attaches, another one of the same type under a second such monitor, and
// the first once more under vexlo_main's: two stops, not three.
// With the two settings (0 or 1 each) it runs the failing function under a
// monitor of its own with capture_throw_site and break_at_throw_site set so,
// and prints how many frames the record kept.
#include <tavik/execution_monitor.hpp>
#include <tavik/throw_site.hpp>
#include <tavik/vexlo_main.hpp>

#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <stdexcept>

namespace {

void print_thrower(char const* name, int line) {
  std::printf("thrower=%s\nthrow_line=%d\n", name, line);
  std::fflush(stdout);
}

int const throw_line = __LINE__ + 2;
[[gnu::noinline]] int fail_here(int argc) {
  if (argc > 0) throw std::runtime_error("thrown where the debugger stops");  // the throw
  return argc;
}

int const nested_line = __LINE__ + 6;
[[gnu::noinline]] int fail_nested() {
  try {
    fail_here(1);
  } catch (std::exception const&) {
    // Thrown from the standard library's helpers, called here.
    std::throw_with_nested(std::logic_error("thrown with the cause nested"));
  }
  return 0;
}

int const rethrow_line = __LINE__ + 2;
[[gnu::noinline]] int rethrow_here(std::exception_ptr const& held) {
  if (held) std::rethrow_exception(held);
  return 0;
}

// The record of a monitor of the program's own, which attaches (and
// breaks under a debugger), goes on to vexlo_main's monitor.
int run_attaching(tavik::unit_test::callback0<int> const& run, bool capture = true) {
  tavik::execution_monitor monitor;
  monitor.capture_throw_site = capture;
  monitor.break_at_throw_site = true;
  monitor.attach_at_throw_site = true;
  return monitor.execute(run);
}

int real_main(int argc, char** argv) {
  char const* const mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "nested") == 0) {
    print_thrower("fail_nested", nested_line);
    return fail_nested();
  }
  if (std::strcmp(mode, "monitors") == 0) {
    print_thrower("fail_here", throw_line);
    return run_attaching([] { return fail_here(1); });
  }
  if (std::strcmp(mode, "uncaptured") == 0) {
    print_thrower("fail_here", throw_line);
    return run_attaching([] { return fail_here(1); }, false);
  }
  if (std::strcmp(mode, "rethrown") == 0) {
    print_thrower("rethrow_here", rethrow_line);
    std::exception_ptr const held =
        std::make_exception_ptr(std::runtime_error("rethrown where the debugger stops"));
    std::exception_ptr const other =
        std::make_exception_ptr(std::runtime_error("another one rethrown"));
    for (std::exception_ptr const* p : {&held, &other}) {
      try {
        run_attaching([p] { return rethrow_here(*p); });
      } catch (tavik::execution_exception const& e) {
        std::printf("record: %.*s\n", static_cast<int>(e.what().size()), e.what().begin());
        std::fflush(stdout);
      }
    }
    return rethrow_here(held);
  }
  print_thrower("fail_here", throw_line);
  return fail_here(argc) + 1;
}

int run_monitor(bool capture, bool break_at_throw) {
  print_thrower("fail_here", throw_line);
  tavik::execution_monitor monitor;
  monitor.capture_throw_site = capture;
  monitor.break_at_throw_site = break_at_throw;
  try {
    monitor.execute([] { return fail_here(1); });
  } catch (tavik::execution_exception const& e) {
    tavik::throw_site const* const site = tavik::find_throw_site(e);
    std::printf("record: %.*s\nframes=%d\n", static_cast<int>(e.what().size()), e.what().begin(),
                site ? static_cast<int>(site->frame_count) : -1);
    return 0;
  }
  std::printf("no record\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return run_monitor(std::strcmp(argv[1], "1") == 0, std::strcmp(argv[2], "1") == 0);
  return tavik::vexlo_main(&real_main, argc, argv);
}
