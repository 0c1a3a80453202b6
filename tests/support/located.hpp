// Exceptions that say where they were raised.
#ifndef VEXLO_TESTS_SUPPORT_LOCATED_HPP
#define VEXLO_TESTS_SUPPORT_LOCATED_HPP

#include <tavik/execution_monitor.hpp>

#include <stdexcept>
#include <utility>

namespace vexlo_test {

// A standard exception with a tavik::exception part:
// located<std::runtime_error>({"function", "file.cpp", 42}, "what").
template <typename Standard = std::runtime_error>
struct located : Standard, tavik::exception {
  template <typename... Arguments>
  explicit located(tavik::exception const& origin, Arguments&&... standard_arguments)
      : Standard(std::forward<Arguments>(standard_arguments)...), tavik::exception(origin) {}
};

}  // namespace vexlo_test

#endif
