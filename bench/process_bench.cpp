// Whole processes, start-up and exit included: a program whose main runs
// through vexlo_main against the same program with a plain main.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ratio_table.hpp"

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

void processes(benchmark::State& state, char const* path) {
  std::string why;
  for (auto _ : state) {
    if (!run_process(path, why)) {
      state.SkipWithError(why.c_str());
      break;
    }
  }
}

}  // namespace

void register_process_benchmarks(ratio_table& table) {
  struct program {
    char const* name;
    char const* path;
  };
  program const programs[] = {
    {"process/plain_main", VEXLO_BENCH_PLAIN_MAIN},
    {"process/plain_main_cxx_runtime", VEXLO_BENCH_PLAIN_MAIN_CXX_RUNTIME},
    {"process/plain_main_vexlo_loaded", VEXLO_BENCH_PLAIN_MAIN_VEXLO_LOADED},
#if defined(VEXLO_BENCH_WRAPPED_MAIN)
    {"process/vexlo_main", VEXLO_BENCH_WRAPPED_MAIN},
#endif
  };
  for (program const& p : programs) {
    benchmark::RegisterBenchmark(p.name, processes, p.path)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
  }
  auto const row = [&](char const* label, std::string const& subject, std::string const& baseline) {
    table.add({"(6) whole processes",
               label,
               {time_of(subject + "/real_time")},
               {time_of(baseline + "/real_time")},
               no_goal(),
               "us"});
  };
  row("vexlo_main vs plain main", "process/vexlo_main", "process/plain_main");
  row("vexlo_main vs plain main, C++ runtime", "process/vexlo_main",
      "process/plain_main_cxx_runtime");
  row("vexlo_main vs plain main, vexlo loaded", "process/vexlo_main",
      "process/plain_main_vexlo_loaded");
  row("C++ runtime loaded vs plain main", "process/plain_main_cxx_runtime", "process/plain_main");
  row("vexlo loaded vs C++ runtime loaded", "process/plain_main_vexlo_loaded",
      "process/plain_main_cxx_runtime");
}

}  // namespace vexlo_bench
