// A program that throws through two stripped modules under vexlo_main with
// the trace on: one with its separate debug file in its .debug/ folder, one
// whose debug file is nowhere. Then it tells whether a debuginfod client
// was loaded.
#include <tavik/vexlo_main.hpp>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>

extern "C" int vexlo_stripped_with_debug_file(int (*next)(int), int value);
extern "C" int vexlo_stripped_without_debug_file(int (*next)(int), int value);

namespace {

__attribute__((noinline)) int fail(int) { throw std::runtime_error("through stripped modules"); }

__attribute__((noinline)) int second(int value) {
  int const result = vexlo_stripped_without_debug_file(&fail, value);
  asm volatile("");
  return result + 1;
}

int run(int, char**) {
  int const result = vexlo_stripped_with_debug_file(&second, 1);
  asm volatile("");
  return result - 1;
}

}  // namespace

int main(int argc, char** argv) {
  int const status = tavik::vexlo_main(&run, argc, argv);
  bool mapped = false;
  if (std::FILE* const maps = std::fopen("/proc/self/maps", "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, maps))
      if (std::strstr(line, "libdebuginfod")) mapped = true;
    std::fclose(maps);
  }
  std::cout << "debuginfod client: " << (mapped ? "mapped" : "not mapped") << std::endl;
  return status;
}
