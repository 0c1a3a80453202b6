// What the just-in-time attach costs. Refusing an unusable setting: a field
// too wide for the command line must be turned down as fast as a conversion
// that is never allowed, not after the formatter has counted it out. A whole
// attach of a command that signals at once: the start of the command, with
// its helper processes, against the same shell command started with
// posix_spawn and waited for.
#include "paired_runs.hpp"
#include "ratio_table.hpp"
#include "support/environment.hpp"

#include <tavik/debug.hpp>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace vexlo_bench {
namespace {

struct setting {
  char const* part;
  char const* value;
};

// Each refused for another reason: at the letter, after formatting, and by
// the width or precision alone.
setting const settings[] = {
    {"unsafe_conversion", "dbg %s"},
    {"expansion_too_long", "%199d%d"},
    {"huge_width", "%1999999999d"},
    {"huge_precision", "%.1999999999d"},
};

void refused_settings(benchmark::State& state) {
  std::vector<std::string> parts;
  std::vector<std::function<void()>> runs;
  for (setting const& s : settings) {
    parts.push_back(s.part);
    runs.push_back([&state, value = s.value] {
      vexlo_test::set_environment("TAVIK_JIT_DEBUGGER", value);
      if (tavik::debug::attach_debugger(false)) state.SkipWithError("a debugger was started");
    });
  }
  paired_runs(state, std::move(parts), runs);
  vexlo_test::set_environment("TAVIK_JIT_DEBUGGER", nullptr);
}

// The shell command of the attach below, started as plainly as the platform
// allows: posix_spawn, the write end of a pipe at descriptor 3, a wait for
// the byte and for the shell's end.
bool spawn_and_signal() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
  char shell[] = "/bin/sh";
  char dash_c[] = "-c";
  char command[] = ": 1; printf x >&3";
  char* const argv[] = {shell, dash_c, command, nullptr};
  pid_t child = 0;
  bool const spawned = posix_spawn(&child, shell, &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  char signal = 0;
  bool const signalled = spawned && ::read(ends[0], &signal, 1) == 1;
  ::close(ends[0]);
  if (spawned) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  return signalled;
}

void attach_start(benchmark::State& state) {
  vexlo_test::set_environment("TAVIK_JIT_DEBUGGER", ": %d; printf x >&%d");
  paired_runs(state, {"attach", "posix_spawn"},
              {[&state] {
                 if (!tavik::debug::attach_debugger(false)) state.SkipWithError("no signal");
               },
               [&state] {
                 if (!spawn_and_signal()) state.SkipWithError("the spawned shell did not signal");
               }});
  vexlo_test::set_environment("TAVIK_JIT_DEBUGGER", nullptr);
}

}  // namespace

void register_attach_benchmarks(ratio_table& table) {
  benchmark::RegisterBenchmark("refused_settings", &refused_settings);
  auto const row = [&](char const* label, char const* subject) {
    table.add({"(7) refused debugger settings",
               label,
               {counter_of("refused_settings", subject)},
               {counter_of("refused_settings", "unsafe_conversion")},
               at_most(1.5),
               "ns"});
  };
  row("expansion too long vs unsafe conversion", "expansion_too_long");
  row("huge width vs unsafe conversion", "huge_width");
  row("huge precision vs unsafe conversion", "huge_precision");

  benchmark::RegisterBenchmark("attach_start", &attach_start)->Unit(benchmark::kMicrosecond);
  table.add({"(9) attach of a command that signals",
             "attach_debugger vs posix_spawn of the same shell",
             {counter_of("attach_start", "attach")},
             {counter_of("attach_start", "posix_spawn")},
             no_goal(),
             "us"});
}

}  // namespace vexlo_bench
