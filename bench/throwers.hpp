// The objects that the benchmarks throw, shared with the instruction counter.
#ifndef VEXLO_BENCH_THROWERS_HPP
#define VEXLO_BENCH_THROWERS_HPP

#include <tavik/execution_monitor.hpp>

#include <exception>
#include <stdexcept>

namespace vexlo_bench {

inline constexpr char disk_full[] = "the disk is full";

struct located_error : std::runtime_error, tavik::exception {
  located_error()
      : std::runtime_error(disk_full), tavik::exception("write_block", "store.cpp", 42) {}
};

struct located_failure : tavik::exception {
  located_failure() : tavik::exception("write_block", "store.cpp", 42) {}
};

struct own_exception : std::exception {
  char const* what() const noexcept override { return disk_full; }
};

// Throws copies of one prepared object, so that the thrower's cost does not
// grow with the text and only the conversion's can.
struct throw_copy_of {
  std::runtime_error const* prototype;
  int operator()() const { throw *prototype; }
};

// A translator for it matches nothing that the benchmarks throw.
struct unrelated_error {};

}  // namespace vexlo_bench

#endif
