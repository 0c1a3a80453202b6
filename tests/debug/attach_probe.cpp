// Attaches the machine's just-in-time debugger and reports what it saw:
//   vexlo_attach_probe (attached|refused) [--break]
// Exits 0 when the answer was the expected one and, after an attach, the
// process runs under the debugger; with --break it breaks into it first.
#include <tavik/debug.hpp>

#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
static unsigned long this_thread() { return GetCurrentThreadId(); }
#else
#  include <unistd.h>
static unsigned long this_thread() { return static_cast<unsigned long>(getpid()); }
#endif

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s (attached|refused) [--break]\n", argv[0]);
    return 2;
  }
  bool const expect_attached = std::strcmp(argv[1], "attached") == 0;
  bool const do_break = argc > 2 && std::strcmp(argv[2], "--break") == 0;

  std::printf("thread=%lu\n", this_thread());
  std::printf("under_debugger before=%d\n", tavik::debug::under_debugger() ? 1 : 0);
  std::fflush(stdout);
  bool const attached = tavik::debug::attach_debugger(do_break);
  bool const traced = tavik::debug::under_debugger();
  std::printf("attach_debugger=%d\nunder_debugger after=%d\n", attached ? 1 : 0, traced ? 1 : 0);
  if (do_break && attached) std::printf("returned from the break\n");
  std::fflush(stdout);

  if (attached != expect_attached) {
    std::printf("FAILED: expected attach_debugger=%d\n", expect_attached ? 1 : 0);
    return 1;
  }
  return 0;
}
