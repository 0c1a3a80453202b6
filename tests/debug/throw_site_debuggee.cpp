// A program whose main function fails under vexlo_main from a named
// function, at a line that it prints first. With TAVIK_VEXLO_BREAK=yes
// under a debugger it stops there before anything is unwound.
#include <tavik/vexlo_main.hpp>

#include <cstdio>
#include <stdexcept>

namespace {

[[gnu::noinline]] int fail_here(int argc) {
  if (argc > 0) throw std::runtime_error("thrown where the debugger stops");  // the throw
  return argc;
}

int real_main(int argc, char**) {
  std::printf("throw_line=%d\n", __LINE__ - 5);
  std::fflush(stdout);
  return fail_here(argc) + 1;
}

}  // namespace

int main(int argc, char** argv) { return tavik::vexlo_main(&real_main, argc, argv); }
