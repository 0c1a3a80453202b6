// Debugger support on POSIX systems. A debugger is attached when
// /proc/self/status names a tracer; the just-in-time template is the
// environment variable TAVIK_JIT_DEBUGGER; the attach event is a pipe whose
// write end the debugger writes a byte to, found at descriptor 3 in the
// command; the command runs as /bin/sh -c <command line>.
#include "platform.hpp"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#if defined(__linux__)
#  include <sys/prctl.h>
#endif

namespace tavik::debug::platform {
namespace {

// Reads TracerPid from /proc/self/status afresh: no caching, no heap, and
// the caller's errno left as it was. Other systems answer "not attached".
bool tracer_attached() {
  int const saved_errno = errno;
  bool attached = false;
  int const fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    // TracerPid is among the first lines; 1 KiB holds it with room to spare.
    char status[1024];
    std::size_t filled = 0;
    while (filled < sizeof status - 1) {
      ssize_t const got = ::read(fd, status + filled, sizeof status - 1 - filled);
      if (got > 0) {
        filled += static_cast<std::size_t>(got);
      } else if (got == 0 || errno != EINTR) {
        break;
      }
    }
    ::close(fd);
    status[filled] = '\0';
    static constexpr char key[] = "\nTracerPid:";
    if (char const* field = std::strstr(status, key)) {
      field += sizeof key - 1;
      while (*field == ' ' || *field == '\t') ++field;
      attached = *field >= '1' && *field <= '9';
    }
  }
  errno = saved_errno;
  return attached;
}

void trap() {
#if defined(__i386__) || defined(__x86_64__)
  __asm__ volatile("int3");
#else
  std::raise(SIGTRAP);
#endif
}

void close_if_open(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

// Where the started command finds the event's write end: a single digit,
// since some shells (dash among them) take no other in `>&N`.
constexpr int command_signal_fd = 3;

bool open_pipe(event* created) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  created->wait_end = ends[0];
  created->signal_end = ends[1];
  return true;
}

void close_pipe(event* attach_event) {
  for (std::intptr_t* end : {&attach_event->wait_end, &attach_event->signal_end}) {
    int fd = static_cast<int>(*end);
    close_if_open(&fd);
    *end = fd;
  }
}

// Async-signal-safe, for use between fork and exec as well.
bool write_all(int fd, void const* data, std::size_t size) {
  auto const* bytes = static_cast<char const*>(data);
  while (size > 0) {
    ssize_t const put = ::write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool read_all(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    ssize_t const got = ::read(fd, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// A fork whose child runs no atfork handlers: between fork and exec the
// child only makes async-signal-safe calls, and a caller's handlers are not.
pid_t fork_for_exec() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  return ::_Fork();
#else
  return ::fork();
#endif
}

// Where the kernel lets only ancestors trace a process (Yama), the command
// and its descendants may trace this one. Without Yama the call fails
// harmlessly.
void allow_tracing_by(pid_t command) {
#if defined(__linux__)
  ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(command), 0UL, 0UL, 0UL);
#else
  (void)command;
#endif
}

int close_descriptor_range(unsigned first, unsigned last) {
#if defined(SYS_close_range)
  return static_cast<int>(::syscall(SYS_close_range, first, last, 0U));
#else
  (void)first;
  (void)last;
  errno = ENOSYS;
  return -1;
#endif
}

// Closes every descriptor from `first` up but `keep`, which is not below
// `first`; `open_max`, taken before the fork, bounds the loop where the
// kernel cannot close a range.
void close_descriptors_from(int first, int keep, long open_max) {
  if ((keep == first || close_descriptor_range(first, keep - 1) == 0) &&
      close_descriptor_range(keep + 1, ~0U) == 0) {
    return;
  }
  for (long fd = first; fd < open_max; ++fd) {
    if (fd != keep) ::close(static_cast<int>(fd));
  }
}

// The command runs in a grandchild, so that it is never our child: no
// zombie is left when it ends, and no wait() of the caller's sees it. The
// grandchild reports its pid and waits at a gate until it may be traced,
// then execs with the standard descriptors and the event's write end at
// command_signal_fd, and nothing else of ours; a failed exec sends back its
// errno over `report`, which closes on exec.
[[noreturn]] void run_command(char* const argv[], int signal_end, int report, int gate,
                              long open_max) {
  pid_t const self = ::getpid();
  if (!write_all(report, &self, sizeof self)) ::_exit(127);
  char go;
  while (::read(gate, &go, 1) < 0 && errno == EINTR) {
  }
  // The report must not sit where the write end goes.
  if (report <= command_signal_fd) {
    report = ::fcntl(report, F_DUPFD_CLOEXEC, command_signal_fd + 1);
    if (report < 0) ::_exit(127);
  }
  bool placed;
  if (signal_end == command_signal_fd) {
    int const flags = ::fcntl(signal_end, F_GETFD);
    placed = flags >= 0 && ::fcntl(signal_end, F_SETFD, flags & ~FD_CLOEXEC) == 0;
  } else {
    placed = ::dup2(signal_end, command_signal_fd) == command_signal_fd;
  }
  if (placed) {
    // Below command_signal_fd only the standard three remain: whatever else
    // of ours lies there is close-on-exec.
    close_descriptors_from(command_signal_fd + 1, report, open_max);
    ::execve("/bin/sh", argv, environ);
  }
  int const error = errno;
  write_all(report, &error, sizeof error);
  ::_exit(127);
}

bool start_shell(char* command_line, event* attach_event) {
  int report[2];
  int gate[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  if (::pipe2(gate, O_CLOEXEC) != 0) {
    ::close(report[0]);
    ::close(report[1]);
    return false;
  }
  // Everything the children need exists before the fork: they touch no heap.
  char shell[] = "/bin/sh";
  char dash_c[] = "-c";
  char* const argv[] = {shell, dash_c, command_line, nullptr};
  long open_max = ::sysconf(_SC_OPEN_MAX);
  if (open_max < 0) open_max = 1024;

  pid_t const middle = fork_for_exec();
  if (middle == 0) {
    if (fork_for_exec() == 0) {
      ::close(gate[1]);  // or the gate never opens
      run_command(argv, static_cast<int>(attach_event->signal_end), report[1], gate[0], open_max);
    }
    ::_exit(0);
  }
  close_if_open(&report[1]);
  close_if_open(&gate[0]);

  bool started = false;
  if (middle > 0) {
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_t command_pid;
    if (read_all(report[0], &command_pid, sizeof command_pid)) {
      allow_tracing_by(command_pid);
      close_if_open(&gate[1]);
      int exec_error;
      started = !read_all(report[0], &exec_error, sizeof exec_error);
    }
  }
  close_if_open(&gate[1]);
  close_if_open(&report[0]);
  if (started) {
    // Now only the command holds the write end: end-of-file on the read end
    // means the command and everything it started are gone.
    int fd = static_cast<int>(attach_event->signal_end);
    close_if_open(&fd);
    attach_event->signal_end = fd;
  }
  return started;
}

bool read_signal(event const& attach_event) {
  char signal;
  for (;;) {
    ssize_t const got = ::read(static_cast<int>(attach_event.wait_end), &signal, 1);
    if (got > 0) return true;
    if (got == 0 || errno != EINTR) return false;
  }
}

// Reads the template, which must fit the buffer with its NUL.
bool read_template_variable(unsigned char (&buffer)[command_line_capacity],
                            std::size_t* stored_size) {
  char const* const value = std::getenv("TAVIK_JIT_DEBUGGER");
  if (!value) return false;
  std::size_t const size = ::strnlen(value, command_line_capacity) + 1;
  if (size > command_line_capacity) return false;
  std::memcpy(buffer, value, size);
  *stored_size = size;
  return true;
}

class posix_services final : public services {
 public:
  bool debugger_attached() override { return tracer_attached(); }
  bool read_debugger_template(unsigned char (&buffer)[command_line_capacity],
                              std::size_t* stored_size) override {
    return read_template_variable(buffer, stored_size);
  }
  bool create_event(event* created) override { return open_pipe(created); }
  // Whatever this process's number for the write end, the command finds
  // it here.
  std::uintptr_t signal_value(event const&) override { return command_signal_fd; }
  void close_event(event* attach_event) override { close_pipe(attach_event); }
  std::uint32_t current_process_id() override { return static_cast<std::uint32_t>(::getpid()); }
  // The command is not our child: nothing of it is left to release.
  bool start_command(char* command_line, event* attach_event, command*) override {
    return start_shell(command_line, attach_event);
  }
  bool wait_for_attach(event const& attach_event, command const&) override {
    return read_signal(attach_event);
  }
  void close_command(command*) override {}
  void debug_break() override { trap(); }
};

// Constant-initialised and trivially destroyed: usable before the first
// static initialiser and after the last static destructor.
posix_services native_services;
static_assert(std::is_trivially_destructible_v<posix_services>);

}  // namespace

services& native() { return native_services; }

}  // namespace tavik::debug::platform
