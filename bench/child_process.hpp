// A program started as a benchmark's iteration: its output thrown away,
// waited for, its status checked.
#ifndef VEXLO_BENCH_CHILD_PROCESS_HPP
#define VEXLO_BENCH_CHILD_PROCESS_HPP

#include <string>

namespace vexlo_bench {

// Starts `path` with the environment `envp` and waits for it; false with
// the reason in `why` unless it ran and exited with `expected_status`.
bool run_process(char const* path, char* const* envp, int expected_status, std::string& why);

}  // namespace vexlo_bench

#endif
