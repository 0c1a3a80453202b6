// Attaches the machine's just-in-time debugger and reports what it saw:
//   vexlo_attach_probe (attached|refused) [--break] [--hold-descriptors]
//                      [--subreaper] [--closed-stdio]
// Exits 0 when the answer was the expected one; with --break it asks for a
// break after the attach. With --subreaper (Linux) it takes in orphans, as
// a service manager or a container's first process does, and reports what
// its own wait for any child sees after the attach; when no debugger stays,
// also whether anything is left for it to reap once the debugger is gone.
// With --hold-descriptors (POSIX) it first fills the descriptors up to past
// 10 without close-on-exec, as a program with files open does, so that the
// attach's own descriptors get two-digit numbers. With --closed-stdio
// (POSIX) it closes its standard input and output and every descriptor past
// the standard error, so that the attach's own take the lowest numbers, and
// reports on the standard error. On Windows it also
// reports the handles it holds before and after the attach.
#include <tavik/debug.hpp>

#include <cstdio>
#include <cstring>

// Where the probe reports: the standard output, unless it closed that.
static std::FILE* out = stdout;

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>

#  include "support/open_handles.hpp"
static unsigned long this_thread() { return GetCurrentThreadId(); }
static unsigned long this_process() { return GetCurrentProcessId(); }
static bool hold_descriptors() { return false; }
static int open_handles() { return static_cast<int>(vexlo_test::open_handles().size()); }
static bool become_subreaper() { return false; }
static bool close_stdio() { return false; }
static void report_children() {}
static void report_left_behind() {}
// The count once it has settled back to `before`, or after 5 s. Wine's own
// threads, and the thread a debugger starts in the process to break in,
// hold handles for a moment; a handle the attach leaked stays.
static int settled_handles(int before) {
  int count = open_handles();
  for (int tries = 0; count != before && tries < 50; ++tries) {
    Sleep(100);
    count = open_handles();
  }
  return count;
}
#else
#  include <fcntl.h>
#  include <sys/prctl.h>
#  include <sys/wait.h>
#  include <unistd.h>

#  include <cerrno>

#  include "support/descriptors.hpp"
static unsigned long this_thread() { return static_cast<unsigned long>(getpid()); }
static unsigned long this_process() { return static_cast<unsigned long>(getpid()); }
static bool hold_descriptors() {
  for (;;) {
    int const fd = open("/dev/null", O_RDONLY);
    if (fd < 0) return false;
    if (fd >= 12) return true;
  }
}
static bool become_subreaper() { return prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL) == 0; }
static bool close_stdio() {
  long const open_max = sysconf(_SC_OPEN_MAX);
  for (long fd = 3; fd < (open_max > 0 ? open_max : 1024); ++fd) close(static_cast<int>(fd));
  out = stderr;
  return close(0) == 0 && close(1) == 0;
}
// What the program's own wait for any child finds: "none", or a pid.
static void report_children() {
  errno = 0;
  pid_t const seen = waitpid(-1, nullptr, WNOHANG);
  if (seen == -1 && errno == ECHILD) {
    std::fprintf(out, "waitpid sees none\n");
  } else {
    std::fprintf(out, "waitpid sees %ld\n", static_cast<long>(seen));
  }
}
// Waits up to 10 s until this process has no child of any kind, ended or
// not, and no reaper thread of the library's, and says whether one is
// still there.
static void report_left_behind() {
  bool left = true;
  for (int tries = 0; tries < 1000 && left; ++tries) {
    left = vexlo_test::child_present() || vexlo_test::reaper_runs();
    if (left) usleep(10000);
  }
  std::fprintf(out, "left behind=%d\n", left ? 1 : 0);
}
#endif

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s (attached|refused) [--break] [--hold-descriptors]\n", argv[0]);
    return 2;
  }
  bool const expect_attached = std::strcmp(argv[1], "attached") == 0;
  bool do_break = false;
  bool subreaper = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--break") == 0) {
      do_break = true;
    } else if (std::strcmp(argv[i], "--subreaper") == 0) {
      subreaper = become_subreaper();
      if (!subreaper) {
        std::fprintf(stderr, "%s: cannot honour %s\n", argv[0], argv[i]);
        return 2;
      }
    } else if (std::strcmp(argv[i], "--closed-stdio") == 0) {
      if (!close_stdio()) {
        std::fprintf(stderr, "%s: cannot honour %s\n", argv[0], argv[i]);
        return 2;
      }
    } else if (std::strcmp(argv[i], "--hold-descriptors") != 0 || !hold_descriptors()) {
      std::fprintf(stderr, "%s: cannot honour %s\n", argv[0], argv[i]);
      return 2;
    }
  }

  std::fprintf(out, "thread=%lu\nprocess=%lu\n", this_thread(), this_process());
  std::fprintf(out, "under_debugger before=%d\n", tavik::debug::under_debugger() ? 1 : 0);
  std::fflush(out);
#if defined(_WIN32)
  int const handles_before = open_handles();
#endif
  bool const attached = tavik::debug::attach_debugger(do_break);
#if defined(_WIN32)
  std::fprintf(out, "handles before=%d after=%d\n", handles_before,
               settled_handles(handles_before));
#endif
  if (subreaper) report_children();
  bool const traced = tavik::debug::under_debugger();
  std::fprintf(out, "attach_debugger=%d\nunder_debugger after=%d\n", attached ? 1 : 0,
               traced ? 1 : 0);
  if (do_break && attached) std::fprintf(out, "returned from the break\n");
  if (subreaper && !traced) report_left_behind();
  std::fflush(out);

  if (attached != expect_attached) {
    std::fprintf(out, "FAILED: expected attach_debugger=%d\n", expect_attached ? 1 : 0);
    return 1;
  }
  return 0;
}
