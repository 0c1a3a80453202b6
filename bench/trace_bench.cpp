// The cost of the trace: describing one frame once the symbolizer is open
// (a frame of the benchmark program itself, named from its symbol table
// and lines, and one of the library, an exported function), and a whole
// printed trace, warm (the symbolizer open, in this process) and cold (the
// first of a fresh process), each beside the same run without the trace.
#include "child_process.hpp"
#include "paired_runs.hpp"
#include "programs/failing_main.hpp"

#include <tavik/debug.hpp>
#include <tavik/throw_site.hpp>
#include <tavik/vexlo_main.hpp>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

extern char** environ;

namespace {

__attribute__((noinline)) void const* return_address_here() {
  void const* const address = __builtin_return_address(0);
  asm volatile("");
  return address;
}

void describe(benchmark::State& state, void const* frame) {
  char text[1024];
  tavik::describe_frame(frame, text, sizeof text);  // opens the symbolizer
  for (auto _ : state) {
    std::size_t const length = tavik::describe_frame(frame, text, sizeof text);
    benchmark::DoNotOptimize(length);
    benchmark::ClobberMemory();
  }
}

void BM_DescribeFrame_Program(benchmark::State& state) { describe(state, return_address_here()); }
BENCHMARK(BM_DescribeFrame_Program);

void BM_DescribeFrame_Library(benchmark::State& state) {
  describe(state, reinterpret_cast<char const*>(&tavik::debug::under_debugger) + 2);
}
BENCHMARK(BM_DescribeFrame_Library);

// Takes what the wrapper writes, and forgets it.
class null_buffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return c; }
  std::streamsize xsputn(char const*, std::streamsize n) override { return n; }
};

void run_wrapped(bool trace) {
  if (trace)
    ::setenv("TAVIK_VEXLO_TRACE", "yes", 1);
  else
    ::unsetenv("TAVIK_VEXLO_TRACE");
  char name[] = "bench";
  char* argv[] = {name, nullptr};
  benchmark::DoNotOptimize(tavik::vexlo_main(&vexlo_bench::failing_main, 1, argv));
}

// The wrapper's report of a failure in this process, with its trace and
// without; the symbolizer is open from the first iteration on.
void BM_PrintedTrace_Warm(benchmark::State& state) {
  null_buffer sink;
  std::streambuf* const out = std::cout.rdbuf(&sink);
  std::streambuf* const err = std::cerr.rdbuf(&sink);
  run_wrapped(true);
  vexlo_bench::paired_runs(state, {"trace", "no_trace"},
                           {[] { run_wrapped(true); }, [] { run_wrapped(false); }});
  std::cout.rdbuf(out);
  std::cerr.rdbuf(err);
  ::unsetenv("TAVIK_VEXLO_TRACE");
}
BENCHMARK(BM_PrintedTrace_Warm)->Unit(benchmark::kMicrosecond);

// A fresh process whose main fails, with the trace and without: the first
// trace of a process opens libdw and reads the modules' tables.
bool run_throwing_process(bool trace, std::string& why) {
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TAVIK_VEXLO_TRACE=", 18) != 0) environment.emplace_back(*e);
  if (trace) environment.emplace_back("TAVIK_VEXLO_TRACE=yes");
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  return vexlo_bench::run_process(VEXLO_BENCH_THROWING_MAIN, envp.data(), 200, why);
}

void BM_PrintedTrace_Cold(benchmark::State& state) {
  std::string why;
  auto const run = [&state, &why](bool trace) {
    if (why.empty() && !run_throwing_process(trace, why)) state.SkipWithError(why.c_str());
  };
  vexlo_bench::paired_runs(state, {"trace", "no_trace"},
                           {[&run] { run(true); }, [&run] { run(false); }});
}
BENCHMARK(BM_PrintedTrace_Cold)->Unit(benchmark::kMicrosecond);

}  // namespace
