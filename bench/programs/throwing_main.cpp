// A program whose main fails under the entry wrapper with a conversion
// three calls deep: with TAVIK_VEXLO_TRACE=yes its report has a trace.
#include <tavik/vexlo_main.hpp>

#include <string>

namespace {

__attribute__((noinline)) int parse(std::string const& text) {
  int const value = std::stoi(text);
  asm volatile("");
  return value;
}

__attribute__((noinline)) int read_settings(std::string const& text) {
  int const value = parse(text);
  asm volatile("");
  return value + 1;
}

int real_main(int, char**) { return read_settings("eighty"); }

}  // namespace

int main(int argc, char** argv) { return tavik::vexlo_main(real_main, argc, argv); }
