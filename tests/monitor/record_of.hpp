// Runs a callable under a fresh monitor and copies out the record it gives.
#ifndef TAVIK_TESTS_RECORD_OF_HPP
#define TAVIK_TESTS_RECORD_OF_HPP

#include <tavik/execution_monitor.hpp>

#include <gtest/gtest.h>

#include <string>

namespace vexlo_test {

inline std::string text(tavik::unit_test::const_string range) {
  return std::string(range.begin(), range.size());
}

struct record {
  long code = 0;
  std::string message;
  std::string file;
  unsigned int line = 0;
  std::string function;
};

// The record's texts are copied at once: a monitor's message lives only
// until the thread's next conversion.
template <typename Callable>
record record_of(Callable callable) {
  tavik::execution_monitor monitor;
  try {
    int const result = monitor.execute([&] {
      callable();
      return 0;
    });
    ADD_FAILURE() << "execute returned " << result << " instead of throwing";
  } catch (tavik::execution_exception const& e) {
    return record{e.code(), text(e.what()), text(e.where().file), e.where().line,
                  text(e.where().function)};
  }
  return record{};
}

}  // namespace vexlo_test

#endif
