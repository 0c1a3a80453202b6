// A module that uses the library and nothing else: loading it loads the
// library, unloading it unloads the library too.
#include <tavik/execution_monitor.hpp>

#include <stdexcept>

extern "C" __declspec(dllexport) int vexlo_unload_helper_run() {
  tavik::execution_monitor monitor;
  try {
    monitor.execute([]() -> int { throw std::runtime_error("held a slot"); });
  } catch (tavik::execution_exception const&) {
    return 1;
  }
  return 0;
}
