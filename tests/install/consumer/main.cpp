/*
 * Throws a C string out of a monitored lambda and prints the resulting record's code and message.
 */
#include <tavik/execution_monitor.hpp>

#include <iostream>
#include <string>

int main() {
  tavik::execution_monitor monitor;
  try {
    monitor.execute([]() -> int { throw "installed"; });
  } catch (tavik::execution_exception const& e) {
    std::cout << e.code() << ' ' << std::string(e.what().begin(), e.what().size()) << '\n';
  }
  return 0;
}
