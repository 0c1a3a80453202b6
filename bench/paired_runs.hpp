// Times the parts of each iteration back to back. The machines here are
// shared: their speed drifts from one second to the next, and a subject
// and its baseline timed in the same iteration drift alike, where two
// benchmarks run apart do not.
#ifndef VEXLO_BENCH_PAIRED_RUNS_HPP
#define VEXLO_BENCH_PAIRED_RUNS_HPP

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vexlo_bench {

class paired_clock {
 public:
  explicit paired_clock(std::vector<std::string> parts)
      : parts_(std::move(parts)), totals_(parts_.size()) {}

  void start() { last_ = clock::now(); }

  // Ends the current part and starts the next.
  void lap(std::size_t part) {
    clock::time_point const now = clock::now();
    totals_[part] += now - last_;
    last_ = now;
  }

  // Each part as a counter, in nanoseconds per iteration, less the one
  // clock reading that each lap contains.
  void report(benchmark::State& state) const {
    if (state.iterations() == 0) return;
    double const iterations = static_cast<double>(state.iterations());
    double const reading = reading_ns();
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      double const total = std::chrono::duration<double, std::nano>(totals_[i]).count();
      state.counters[parts_[i]] = total / iterations - reading;
    }
  }

 private:
  using clock = std::chrono::steady_clock;

  static double reading_ns() {
    constexpr int readings = 1000;
    clock::time_point const first = clock::now();
    for (int i = 0; i < readings; ++i) benchmark::DoNotOptimize(clock::now());
    return std::chrono::duration<double, std::nano>(clock::now() - first).count() / readings;
  }

  std::vector<std::string> parts_;
  std::vector<clock::duration> totals_;
  clock::time_point last_;
};

// Runs the parts of each iteration under one paired_clock, in turn forwards
// and backwards so that no part always runs first.
inline void paired_runs(benchmark::State& state, std::vector<std::string> names,
                        std::vector<std::function<void()>> const& parts) {
  paired_clock clock(std::move(names));
  bool backwards = false;
  for (auto _ : state) {
    clock.start();
    for (std::size_t step = 0; step < parts.size(); ++step) {
      std::size_t const part = backwards ? parts.size() - 1 - step : step;
      parts[part]();
      clock.lap(part);
    }
    backwards = !backwards;
  }
  clock.report(state);
}

}  // namespace vexlo_bench

#endif
