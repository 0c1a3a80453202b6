// A program whose work throws: vexlo_main reports the exception as the
// monitor's error record and the exit status is 200.
#include <tavik/vexlo_main.hpp>

#include <iostream>
#include <string>

namespace {

int real_main(int argc, char** argv) {
  std::string const port = argc > 1 ? argv[1] : "eighty";
  std::cout << "reading the port from \"" << port << "\"\n";
  int const number = std::stoi(port);  // throws std::invalid_argument
  std::cout << "listening on port " << number << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return tavik::vexlo_main(real_main, argc, argv); }
