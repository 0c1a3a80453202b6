// A program that ends with an error code of its own: vexlo_main reports the
// code and the exit status is 1.
#include <tavik/vexlo_main.hpp>

#include <iostream>

namespace {

constexpr int usage_error = 64;

int real_main(int argc, char** argv) {
  if (argc < 2) {
    std::cout << "usage: " << argv[0] << " INPUT-FILE";
    return usage_error;
  }
  std::cout << "reading " << argv[1] << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return tavik::vexlo_main(real_main, argc, argv); }
