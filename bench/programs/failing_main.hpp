// A main that fails with a conversion three calls deep, as a program's
// main meets it: with TAVIK_VEXLO_TRACE=yes its report has a trace.
#ifndef VEXLO_BENCH_PROGRAMS_FAILING_MAIN_HPP
#define VEXLO_BENCH_PROGRAMS_FAILING_MAIN_HPP

#include <string>

namespace vexlo_bench {

__attribute__((noinline)) inline int parse(std::string const& text) {
  int const value = std::stoi(text);
  asm volatile("");
  return value;
}

__attribute__((noinline)) inline int read_settings(std::string const& text) {
  int const value = parse(text);
  asm volatile("");
  return value + 1;
}

inline int failing_main(int, char**) { return read_settings("eighty"); }

}  // namespace vexlo_bench

#endif
