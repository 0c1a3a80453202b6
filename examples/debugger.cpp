// Stops in a debugger on request: with --attach the program starts the
// machine's just-in-time debugger and breaks into it once it has attached.
#include <tavik/debug.hpp>

#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
  bool const attach = argc > 1 && std::strcmp(argv[1], "--attach") == 0;
  if (tavik::debug::under_debugger()) {
    std::cout << "a debugger is attached: stopping in it\n";
    tavik::debug::debugger_break();
  } else if (attach && tavik::debug::attach_debugger(true)) {
    std::cout << "the just-in-time debugger has attached\n";
  } else if (attach) {
    std::cout << "no just-in-time debugger is set, or it did not attach\n";
  } else {
    std::cout << "running without a debugger\n";
  }
  return 0;
}
