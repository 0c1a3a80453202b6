// What the benchmarks of lengths, chains and threads throw, shared with the
// instruction counter.
#ifndef VEXLO_BENCH_THROWERS_HPP
#define VEXLO_BENCH_THROWERS_HPP

#include <tavik/execution_monitor.hpp>

#include <stdexcept>
#include <string>

namespace vexlo_bench {

inline constexpr char disk_full[] = "the disk is full";

// Throws copies of one prepared object, so that the thrower's cost does not
// grow with the text and only the conversion's can.
struct throw_copy_of {
  std::runtime_error const* prototype;
  int operator()() const { throw *prototype; }
};

// Throws a copy of one prepared object `depth` calls below the callable.
struct deep_thrower {
  std::runtime_error const* prototype;
  int depth;

  [[gnu::noinline]] static int down(std::runtime_error const* prototype, int depth) {
    if (depth <= 0) throw *prototype;
    // The result goes through memory, so that the compiler cannot fold the
    // recursion into a loop: each level keeps its frame.
    int volatile below = down(prototype, depth - 1);
    return below + 1;
  }
  int operator()() const { return down(prototype, depth); }
};

// The cases of the shared table that the benchmarks measure: one for each
// family of clauses, and a record that passes unchanged; and a class derived
// from its row's class, which the search for a location rethrows.
inline constexpr char const* measured_cases[] = {"c_string",
                                                 "std_string",
                                                 "bad_alloc",
                                                 "out_of_range",
                                                 "derived_out_of_range",
                                                 "runtime_error",
                                                 "standard_and_tavik",
                                                 "derived_from_std_exception",
                                                 "tavik_exception",
                                                 "unknown_type",
                                                 "ready_made_record"};

inline bool is_measured(std::string const& name) {
  for (char const* measured : measured_cases) {
    if (name == measured) return true;
  }
  return false;
}

// A translator for it matches nothing that the benchmarks throw.
struct unrelated_error {};

}  // namespace vexlo_bench

#endif
