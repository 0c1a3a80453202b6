// What refusing an unusable just-in-time debugger setting costs: a field
// too wide for the command line must be turned down as fast as a conversion
// that is never allowed, not after the formatter has counted it out.
#include "paired_runs.hpp"
#include "ratio_table.hpp"
#include "support/environment.hpp"

#include <tavik/debug.hpp>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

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
}

}  // namespace vexlo_bench
