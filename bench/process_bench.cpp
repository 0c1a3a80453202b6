// Whole processes, start-up and exit included: a program whose main runs
// through vexlo_main against the same program with a plain main.
#include "paired_runs.hpp"
#include "ratio_table.hpp"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace vexlo_bench {
namespace {

// Starts the program with its output thrown away and waits for it; false
// with the reason in `why` unless it ran and exited with 0.
bool run_process(char const* path, std::string& why) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  char* const argv[] = {const_cast<char*>(path), nullptr};
  pid_t child = 0;
  int const failed = posix_spawn(&child, path, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    why = std::string("cannot start ") + path + ": " + std::strerror(failed);
    return false;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      why = std::string("waitpid: ") + std::strerror(errno);
      return false;
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = std::string(path) + " did not exit with 0";
    return false;
  }
  return true;
}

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
      if (why.empty() && !run_process(path, why)) state.SkipWithError(why.c_str());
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
