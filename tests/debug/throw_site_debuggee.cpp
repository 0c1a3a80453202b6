// A program whose main function fails under vexlo_main from a named
// function, at a line that it prints first. With TAVIK_VEXLO_BREAK=yes
// under a debugger it stops there before anything is unwound.
//   vexlo_throw_site_debuggee [CAPTURE BREAK]
// With the two settings (0 or 1 each) it runs the failing function under a
// monitor of its own with capture_throw_site and break_at_throw_site set so,
// and prints how many frames the record kept.
#include <tavik/execution_monitor.hpp>
#include <tavik/throw_site.hpp>
#include <tavik/vexlo_main.hpp>

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

int const throw_line = __LINE__ + 2;
[[gnu::noinline]] int fail_here(int argc) {
  if (argc > 0) throw std::runtime_error("thrown where the debugger stops");  // the throw
  return argc;
}

int real_main(int argc, char**) {
  std::printf("throw_line=%d\n", throw_line);
  std::fflush(stdout);
  return fail_here(argc) + 1;
}

int run_monitor(bool capture, bool break_at_throw) {
  std::printf("throw_line=%d\n", throw_line);
  std::fflush(stdout);
  tavik::execution_monitor monitor;
  monitor.capture_throw_site = capture;
  monitor.break_at_throw_site = break_at_throw;
  try {
    monitor.execute([] { return fail_here(1); });
  } catch (tavik::execution_exception const& e) {
    tavik::throw_site const* const site = tavik::find_throw_site(e);
    std::printf("record: %.*s\nframes=%d\n", static_cast<int>(e.what().size()), e.what().begin(),
                site ? static_cast<int>(site->frame_count) : -1);
    return 0;
  }
  std::printf("no record\n");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3) return run_monitor(std::strcmp(argv[1], "1") == 0, std::strcmp(argv[2], "1") == 0);
  return tavik::vexlo_main(&real_main, argc, argv);
}
