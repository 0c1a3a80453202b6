// Prints what the library sees of a debugger, then (unless --no-break)
// breaks into it and says so once the debugger lets it go on.
#include <tavik/debug.hpp>
#include <tavik/execution_monitor.hpp>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  bool const do_break = !(argc > 1 && std::strcmp(argv[1], "--no-break") == 0);
  std::printf("under_debugger=%d\n", tavik::debug::under_debugger() ? 1 : 0);

  tavik::execution_monitor monitor;
  monitor.execute([] { return 0; });
  std::printf("catch_system_errors=%d\n", monitor.catch_system_errors ? 1 : 0);

  if (do_break) {
    std::fflush(stdout);
    tavik::debug::debugger_break();
    std::printf("returned from the break\n");
  }
  return 0;
}
