/*
 * Exercises a few library calls as the monitored main of vexlo_main: each failed check returns 1,
 * and 0 comes only from the last one, where a thrown string must surface as an
 * execution_exception.
 */
#include <tavik/debug.hpp>
#include <tavik/execution_monitor.hpp>
#include <tavik/unit_test/basic_cstring.hpp>
#include <tavik/unit_test/callback.hpp>
#include <tavik/vexlo_main.hpp>

#include <cstdio>
#include <string>

static int fail() { throw "from C++11"; }

static int throws_seven() { throw 7; }
static int result_of(int const& thrown) { return thrown * 6; }

static void ignore_start(tavik::debug::dbg_startup_info const&) {}

static int monitored_main(int, char**) {
  // The debugger operations that do nothing link and answer as documented.
  tavik::debug::detect_memory_leaks(true);
  tavik::debug::break_memory_alloc(42L);
  if (!tavik::debug::set_debugger("gdb", &ignore_start).empty()) return 1;

  tavik::execution_monitor monitor;
  {
    tavik::execution_monitor translating;
    tavik::register_exception_translator<int>(translating, &result_of);
    tavik::register_exception_translator<char const*>(translating, [](char const*) {});
    // The thrown 7 goes to result_of, and its 7 * 6 = 42 becomes what execute returns.
    if (translating.execute(tavik::unit_test::callback0<int>(&throws_seven)) != 42) return 1;
  }
  try {
    // No translator was registered on this monitor; if execute returns normally, control reaches
    // the final return 1.
    monitor.execute(tavik::unit_test::callback0<int>(&fail));
  } catch (tavik::execution_exception const& e) {
    // Copied by pointer and size, so %s gets a terminating NUL whatever follows the text.
    std::string const message(e.what().begin(), e.what().size());
    std::printf("%s\n", message.c_str());
    return e.code() == tavik::execution_exception::uncaught_exception_error ? 0 : 1;
  }
  return 1;
}

int main(int argc, char** argv) { return tavik::vexlo_main(&monitored_main, argc, argv); }
