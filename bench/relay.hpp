// The frames of a monitored run without the monitor: a bare throw from the
// callable passes through as many frames as it does under execute.
#ifndef VEXLO_BENCH_RELAY_HPP
#define VEXLO_BENCH_RELAY_HPP

#include <tavik/unit_test/callback.hpp>

namespace vexlo_bench {

// Stands for execute: a real frame that calls on. Defined in its own unit so
// that nothing is inlined into the benchmark loop.
int relay_execute(tavik::unit_test::callback0<int> const& run);

// Stands for catch_signals, which the compiler turns into a jump to the
// callable: it adds no frame of its own there, nor here.
int relay_catch_signals(tavik::unit_test::callback0<int> const& run);

}  // namespace vexlo_bench

#endif
