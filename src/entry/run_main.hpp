// The entry wrapper's body, with the monitored run passed in, so that the
// white-box tests reach what no real run can show from outside: the monitor
// as execute receives it, and failures that execute itself never lets out.
#ifndef TAVIK_SRC_ENTRY_RUN_MAIN_HPP
#define TAVIK_SRC_ENTRY_RUN_MAIN_HPP

#include <tavik/execution_monitor.hpp>

namespace tavik::entry {

using main_function_type = int (*)(int, char**);

// vexlo_main passes one that calls monitor.execute(run).
using executor = int (*)(execution_monitor& monitor, unit_test::callback0<int> const& run);

int run_main(main_function_type main_function, int argc, char** argv, executor execute);

}  // namespace tavik::entry

#endif
