// A program whose work succeeds: vexlo_main confirms it on the standard
// error and the exit status is 0.
#include <tavik/vexlo_main.hpp>

#include <iostream>

namespace {

int real_main(int argc, char** argv) {
  std::cout << "greeting " << (argc - 1) << " name(s):";
  for (int i = 1; i < argc; ++i) std::cout << " hello, " << argv[i] << ";";
  std::cout << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return tavik::vexlo_main(real_main, argc, argv); }
