// The cost of describing one frame once the symbolizer is open: a frame of
// the benchmark program itself (named from its symbol table and lines) and
// one of the library (an exported function).
#include <tavik/debug.hpp>
#include <tavik/throw_site.hpp>

#include <benchmark/benchmark.h>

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

}  // namespace
