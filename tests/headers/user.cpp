// A user's program: every public header, any standard from C++11, with or
// without RTTI. It checks the records of exception classes of its own, as
// a program built this way throws them, and runs typed translators.
#include <tavik/debug.hpp>
#include <tavik/execution_monitor.hpp>
#include <tavik/throw.hpp>
#include <tavik/throw_site.hpp>
#include <tavik/unit_test/basic_cstring.hpp>
#include <tavik/unit_test/callback.hpp>
#include <tavik/vexlo_main.hpp>

#include "support/checks.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

#ifndef VEXLO_THROWER_FRAMES
#  error "VEXLO_THROWER_FRAMES says whether the throw site keeps the thrower's frames (1 or 0)"
#endif

namespace {

using vexlo_test::check;

std::string text(tavik::unit_test::const_string range) {
  return std::string(range.begin(), range.size());
}

struct record {
  std::string message;
  std::string file;
  unsigned int line;
  std::string function;
};

bool operator==(record const& a, record const& b) {
  return a.message == b.message && a.file == b.file && a.line == b.line && a.function == b.function;
}

// The record that a monitor makes of what `run` throws, its texts copied.
record record_of(int (*run)()) {
  tavik::execution_monitor monitor;
  try {
    monitor.execute(run);
  } catch (tavik::execution_exception const& e) {
    record const r = {text(e.what()), text(e.where().file), e.where().line,
                      text(e.where().function)};
    return r;
  }
  record const none = {"no record", "", 0, ""};
  return none;
}

record unlocated(std::string const& message) {
  record const r = {message, "unknown location", 0, ""};
  return r;
}

struct own_error : std::exception {
  char const* what() const noexcept override { return "own error"; }
};

struct located_error : std::runtime_error, tavik::exception {
  located_error() : std::runtime_error("located"), tavik::exception("load", "settings.cpp", 12) {}
};

struct located_only : tavik::exception {
  located_only() : tavik::exception("save", "store.cpp", 40) {}
};

struct parse_error {
  int line;
};

int throw_own() { throw own_error(); }
int throw_located() { throw located_error(); }
int throw_located_only() { throw located_only(); }
int throw_out_of_range() { throw std::out_of_range("index 9"); }
int throw_system_error() {
  errno = ENOENT;
  throw tavik::system_error("open");
}
int throw_aborted() { throw tavik::execution_aborted(); }
int throw_parse_error() {
  parse_error const e = {7};
  throw e;
}
int throw_c_string() { throw "from the program"; }
int throw_with_place() { TAVIK_THROW(own_error()); }
unsigned int const place_line = __LINE__ - 1;

int result_of(parse_error const& e) { return e.line * 6; }

void ignore_start(tavik::debug::dbg_startup_info const&) {}

int monitored_main(int, char**) {
  // The debugger operations that do nothing link and answer as documented.
  tavik::debug::detect_memory_leaks(true);
  tavik::debug::break_memory_alloc(42L);
  check(tavik::debug::set_debugger("gdb", &ignore_start).empty(), "set_debugger answers \"\"");

  // Classes of the program's own: rows by their standard base, the location
  // from a tavik::exception part.
  check(record_of(&throw_own) == unlocated("std::exception: own error"), "own std::exception");
  record const located = {"std::runtime_error: located", "settings.cpp", 12, "load"};
  check(record_of(&throw_located) == located, "located std::runtime_error");
  {
    // The same conversion's facts: the class of the program's own by the
    // name the runtime gives it, also without RTTI, and the thrower's frames.
    tavik::execution_monitor monitor;
    bool found = false;
    try {
      monitor.execute(&throw_located);
    } catch (tavik::execution_exception const& e) {
      tavik::throw_site const* const site = tavik::find_throw_site(e);
      // With ARM's own unwinder (32-bit ARM) the site keeps no frames.
      bool const frames =
          VEXLO_THROWER_FRAMES
              ? site && site->frame_count >= 1 && site->frame_count <= tavik::throw_site::max_frames
              : site && site->frame_count == 0;
      found = site && text(site->type).find("located_error") != std::string::npos && frames;
    }
    check(found, "find_throw_site names the thrown class and gives its frames as promised");
  }
  record const located_alone = {"unknown tavik::exception", "store.cpp", 40, "save"};
  check(record_of(&throw_located_only) == located_alone, "tavik::exception alone");
  check(record_of(&throw_out_of_range) == unlocated("std::out_of_range: index 9"),
        "std::out_of_range");
  check(record_of(&throw_system_error) ==
            unlocated(std::string("system_error produced by: open: ") + std::strerror(ENOENT)),
        "system_error");
  record const placed = {"std::exception: own error", __FILE__, place_line, "throw_with_place"};
  check(record_of(&throw_with_place) == placed, "TAVIK_THROW gives the record its place");

  std::ostringstream printed;
  printed << tavik::unit_test::const_string("printed", 5) << '|';
  check(printed.str() == "print|", "a range prints its characters");

  tavik::execution_monitor monitor;
  check(monitor.execute(&throw_aborted) == 0, "execution_aborted ends the run with 0");

  // Typed translators: one makes the result, one only looks.
  bool looked = false;
  tavik::register_exception_translator<parse_error>(monitor, &result_of);
  tavik::register_exception_translator<char const*>(monitor,
                                                    [&looked](char const*) { looked = true; });
  check(monitor.execute(&throw_parse_error) == 42, "a translator's result is the run's");
  try {
    monitor.execute(&throw_c_string);
    check(false, "an observed exception goes on");
  } catch (tavik::execution_exception const& e) {
    check(looked, "the observer saw the C string");
    check(text(e.what()) == "C string: from the program", "the observed C string's record");
  }
  return vexlo_test::checks_result();
}

}  // namespace

int main(int argc, char** argv) { return tavik::vexlo_main(&monitored_main, argc, argv); }
