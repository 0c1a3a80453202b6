#include "relay.hpp"

namespace vexlo_bench {

int relay_execute(tavik::unit_test::callback0<int> const& run) {
  int const result = relay_catch_signals(run);
  // Keeps the call a call, not a jump: execute does work after it too.
  __asm__ volatile("" : : "r"(result) : "memory");
  return result;
}

int relay_catch_signals(tavik::unit_test::callback0<int> const& run) { return run(); }

}  // namespace vexlo_bench
