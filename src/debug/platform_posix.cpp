// POSIX stand-ins for the Windows services that debugger support uses. The
// start-up lookup finds them by module and name in a table of our own, so
// that it runs the same code as on Windows.
//
// The just-in-time setting is the environment variable TAVIK_JIT_DEBUGGER,
// read through stand-ins of the three registry entry points; the attach event
// is a pipe whose write end the debugger writes a byte to, found at
// descriptor 3 in the command; the command runs as /bin/sh -c <command line>.
#include "platform.hpp"

#include <fcntl.h>
#include <strings.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#if defined(__linux__)
#  include <sys/prctl.h>
#endif

namespace tavik::debug::platform {
namespace {

// Reads TracerPid from /proc/self/status afresh: no caching, no heap, and
// the caller's errno left as it was. Other systems answer "not attached".
int TAVIK_WINAPI is_debugger_present() {
  int const saved_errno = errno;
  int attached = 0;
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

// The one key of the stand-in registry: the AeDebug key, whose "Debugger"
// value is TAVIK_JIT_DEBUGGER. Key and value names match case-insensitively,
// as the registry's do.
int aedebug_key_tag;
key_handle aedebug_key() { return &aedebug_key_tag; }

long TAVIK_WINAPI reg_open_key(key_handle parent, char const* sub_key, key_handle* result) {
  if (!result) return reg_invalid_handle;
  if (parent != local_machine_key() || !sub_key ||
      ::strcasecmp(sub_key, "Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug") != 0) {
    return reg_file_not_found;
  }
  *result = aedebug_key();
  return reg_success;
}

// The registry's contract: the size in bytes, NUL included, comes back in
// *size; a buffer too small for it gets nothing and reg_more_data.
long TAVIK_WINAPI reg_query_value_ex(key_handle key, char const* name, std::uint32_t*,
                                     std::uint32_t* type, unsigned char* data,
                                     std::uint32_t* size) {
  if (key != aedebug_key()) return reg_invalid_handle;
  char const* const value = std::getenv("TAVIK_JIT_DEBUGGER");
  if (!name || ::strcasecmp(name, "Debugger") != 0 || !value) return reg_file_not_found;
  std::size_t const needed = std::strlen(value) + 1;
  if (needed > UINT32_MAX) return reg_more_data;
  if (type) *type = reg_sz;
  if (data) {
    if (!size || *size < needed) {
      if (size) *size = static_cast<std::uint32_t>(needed);
      return reg_more_data;
    }
    std::memcpy(data, value, needed);
  }
  if (size) *size = static_cast<std::uint32_t>(needed);
  return reg_success;
}

long TAVIK_WINAPI reg_close_key(key_handle key) {
  return key == aedebug_key() ? reg_success : reg_invalid_handle;
}

struct exported {
  char const* name;
  entry_point address;
};

struct module {
  char const* name;
  exported const* first;
  exported const* last;
};

template <typename Function>
entry_point as_entry_point(Function f) {
  return reinterpret_cast<entry_point>(f);
}

module const* find_in_table(char const* name) {
  static exported const kernel32[] = {
      {"IsDebuggerPresent", as_entry_point(&is_debugger_present)},
  };
  static exported const advapi32[] = {
      {"RegOpenKeyA", as_entry_point(&reg_open_key)},
      {"RegQueryValueExA", as_entry_point(&reg_query_value_ex)},
      {"RegCloseKey", as_entry_point(&reg_close_key)},
  };
  static module const modules[] = {
      {"kernel32", std::begin(kernel32), std::end(kernel32)},
      {"advapi32", std::begin(advapi32), std::end(advapi32)},
  };
  for (module const& m : modules) {
    if (std::strcmp(m.name, name) == 0) return &m;
  }
  return nullptr;
}

module_handle find_module(char const* name) { return const_cast<module*>(find_in_table(name)); }

// Every module of the table is always loaded.
module_handle load_module(char const* name) { return find_module(name); }

entry_point find_entry_point(module_handle handle, char const* name) {
  auto const* m = static_cast<module const*>(handle);
  for (exported const* e = m->first; e != m->last; ++e) {
    if (std::strcmp(e->name, name) == 0) return e->address;
  }
  return nullptr;
}

void debug_break() {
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

bool create_event(event* created) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  created->wait_end = ends[0];
  created->signal_end = ends[1];
  created->signal_value = command_signal_fd;
  return true;
}

void close_event(event* e) {
  for (std::intptr_t* end : {&e->wait_end, &e->signal_end}) {
    int fd = static_cast<int>(*end);
    close_if_open(&fd);
    *end = fd;
  }
}

std::uint32_t current_process_id() { return static_cast<std::uint32_t>(::getpid()); }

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

bool start_process(char* command_line, event* e, process*) {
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
      run_command(argv, static_cast<int>(e->signal_end), report[1], gate[0], open_max);
    }
    ::_exit(0);
  }
  close_if_open(&report[1]);
  close_if_open(&gate[0]);

  bool started = false;
  if (middle > 0) {
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_t command;
    if (read_all(report[0], &command, sizeof command)) {
      allow_tracing_by(command);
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
    int fd = static_cast<int>(e->signal_end);
    close_if_open(&fd);
    e->signal_end = fd;
  }
  return started;
}

bool wait_for_attach(event const& e, process const&) {
  char signal;
  for (;;) {
    ssize_t const got = ::read(static_cast<int>(e.wait_end), &signal, 1);
    if (got > 0) return true;
    if (got == 0 || errno != EINTR) return false;
  }
}

void close_process(process*) {}

constexpr services native_services{
    &find_module, &load_module,        &find_entry_point, &debug_break,     &create_event,
    &close_event, &current_process_id, &start_process,    &wait_for_attach, &close_process,
};

}  // namespace

services const& native() { return native_services; }

}  // namespace tavik::debug::platform
