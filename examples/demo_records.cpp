// Runs a few failing callables under one monitor and prints the record
// that each failure becomes.
#include <tavik/execution_monitor.hpp>

#include <cerrno>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

// An application error that knows where it was raised.
struct config_error : std::runtime_error, tavik::exception {
  // The text goes to the standard base and the origin to the other, so a handler for either base
  // type can catch this error.
  config_error(char const* what, char const* function, char const* file, int line)
      : std::runtime_error(what), tavik::exception(function, file, line) {}
};

// Builds a fresh monitor for each call, so no state of one carries over to the next. Only
// execution_exception is handled here; anything else would leave the function.
void print(char const* title, tavik::unit_test::callback0<int> const& run) {
  tavik::execution_monitor monitor;
  std::cout << title << "\n";
  try {
    int const result = monitor.execute(run);
    std::cout << "  returned " << result << "\n";
  } catch (tavik::execution_exception const& e) {
    // Copies by pointer and length, so the text needs no terminating NUL.
    auto const text = [](tavik::unit_test::const_string s) {
      return std::string(s.begin(), s.size());
    };
    std::cout << "  code     " << e.code() << "\n"
              << "  message  " << text(e.what()) << "\n"
              << "  location " << text(e.where().file) << ":" << e.where().line;
    if (!e.where().function.empty()) std::cout << " in " << text(e.where().function);
    std::cout << "\n";
  }
}

}  // namespace

int main() {
  // The explicit int is needed: a body that only throws would deduce void.
  print("a C string", []() -> int { throw "disk full"; });
  print("a standard exception", [] { return static_cast<int>(std::string("abc").at(7)); });
  print("an error with its origin",
        []() -> int { throw config_error("missing key 'port'", "load_config", "config.cpp", 42); });
  print("a failed system call", []() -> int {
    // Must come before the throw, since system_error is given only the expression and takes the
    // error number from errno.
    errno = ENOENT;
    throw tavik::system_error("open(\"settings.ini\")");
  });
  print("something else", []() -> int { throw 42; });
  print("a quiet abort", []() -> int { throw tavik::execution_aborted(); });
  print("a clean run", [] { return 7; });
  return 0;
}
