// Whole processes, start-up and exit included: a program whose main runs
// through vexlo_main against the same program with a plain main.
#include "child_process.hpp"
#include "paired_runs.hpp"
#include "ratio_table.hpp"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace vexlo_bench {
namespace {

struct program {
  char const* part;
  char const* path;
};

program const programs[] = {
    {"plain_main", VEXLO_BENCH_PLAIN_MAIN},
    {"plain_main_cxx_runtime", VEXLO_BENCH_PLAIN_MAIN_CXX_RUNTIME},
    {"plain_main_vexlo_loaded", VEXLO_BENCH_PLAIN_MAIN_VEXLO_LOADED},
    {"vexlo_main", VEXLO_BENCH_WRAPPED_MAIN},
};

// One process of each program per iteration, timed side by side.
void processes(benchmark::State& state) {
  std::vector<std::string> parts;
  std::vector<std::function<void()>> runs;
  std::string why;
  for (program const& p : programs) {
    parts.push_back(p.part);
    runs.push_back([&state, &why, path = p.path] {
      if (why.empty() && !run_process(path, environ, 0, why)) state.SkipWithError(why.c_str());
    });
  }
  paired_runs(state, std::move(parts), runs);
}

}  // namespace

void register_process_benchmarks(ratio_table& table) {
  benchmark::RegisterBenchmark("processes", &processes)->Unit(benchmark::kMicrosecond);
  auto const row = [&](char const* label, char const* subject, char const* baseline) {
    table.add({"(6) whole processes",
               label,
               {counter_of("processes", subject)},
               {counter_of("processes", baseline)},
               no_goal(),
               "us"});
  };
  row("vexlo_main vs plain main", "vexlo_main", "plain_main");
  row("vexlo_main vs plain main, C++ runtime", "vexlo_main", "plain_main_cxx_runtime");
  row("vexlo_main vs plain main, vexlo loaded", "vexlo_main", "plain_main_vexlo_loaded");
  row("C++ runtime loaded vs plain main", "plain_main_cxx_runtime", "plain_main");
  row("vexlo loaded vs C++ runtime loaded", "plain_main_vexlo_loaded", "plain_main_cxx_runtime");
}

}  // namespace vexlo_bench
