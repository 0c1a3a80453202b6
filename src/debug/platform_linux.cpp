// Debugger support on Linux. A debugger is attached when /proc/self/status
// names a tracer whose name is a debugger's; the just-in-time template is the
// environment variable TAVIK_JIT_DEBUGGER; the attach event is a pipe whose
// write end the debugger writes a byte to, found at descriptor 3 in the
// command; the command runs as /bin/sh -c <command line>.
#include "platform.hpp"
#include "start_linux.hpp"
#include "system/secure_execution.hpp"
#include "trap.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace tavik::debug::platform {
namespace {

// Reads at most `size` - 1 bytes of the file into `text`, NUL-terminated;
// false when it cannot be opened.
bool read_start_of(char const* path, char* text, std::size_t size) {
  int const fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t filled = 0;
  while (filled < size - 1) {
    ssize_t const got = ::read(fd, text + filled, size - 1 - filled);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  text[filled] = '\0';
  return true;
}

// A tracer counts as a debugger when the kernel's name for it
// (/proc/<pid>/comm: its program's file name as it was exec'd, cut to 15
// characters, unless it renamed itself) starts with "gdb" or "lldb": gdb,
// gdbserver, gdb-multiarch, lldb, lldb-server and their versioned names do;
// strace, ltrace and other tracers do not. A tracer whose name cannot be
// read (gone meanwhile, or hidden by /proc's hidepid) counts as none: taken
// for a debugger wrongly, a tracer would see the program end at its first
// break.
bool is_debugger(char const* pid, std::size_t length) {
  static constexpr char prefix[] = "/proc/";
  static constexpr char suffix[] = "/comm";
  char path[sizeof prefix + 10 + sizeof suffix];
  if (length > 10) return false;
  std::memcpy(path, prefix, sizeof prefix - 1);
  std::memcpy(path + sizeof prefix - 1, pid, length);
  std::memcpy(path + sizeof prefix - 1 + length, suffix, sizeof suffix);
  char name[17];
  if (!read_start_of(path, name, sizeof name)) return false;
  return std::strncmp(name, "gdb", 3) == 0 || std::strncmp(name, "lldb", 4) == 0;
}

// Reads TracerPid from /proc/self/status afresh, and the tracer's name only
// when there is a tracer: no caching, no heap, and the caller's errno left as
// it was.
bool debugger_traces() {
  int const saved_errno = errno;
  bool attached = false;
  // TracerPid is among the first lines; 1 KiB holds it with room to spare.
  char status[1024];
  if (read_start_of("/proc/self/status", status, sizeof status)) {
    static constexpr char key[] = "\nTracerPid:";
    if (char const* field = std::strstr(status, key)) {
      field += sizeof key - 1;
      while (*field == ' ' || *field == '\t') ++field;
      if (*field >= '1' && *field <= '9') {
        std::size_t length = 0;
        while (field[length] >= '0' && field[length] <= '9') ++length;
        attached = is_debugger(field, length);
      }
    }
  }
  errno = saved_errno;
  return attached;
}

// Reads the template, which must fit the buffer with its NUL. A process
// that runs with privileges its invoker lacks (setuid, setgid, file
// capabilities: the kernel's secure-execution mode) ignores it: the
// variable is the invoker's, and its command would run with the process's
// rights.
bool read_template_variable(unsigned char (&buffer)[command_line_capacity],
                            std::size_t* stored_size) {
  if (system::secure_execution()) return false;
  char const* const value = std::getenv("TAVIK_JIT_DEBUGGER");
  if (!value) return false;
  std::size_t const size = ::strnlen(value, command_line_capacity) + 1;
  if (size > command_line_capacity) return false;
  std::memcpy(buffer, value, size);
  *stored_size = size;
  return true;
}

class linux_services final : public services {
 public:
  bool debugger_attached() override { return debugger_traces(); }
  bool read_debugger_template(unsigned char (&buffer)[command_line_capacity],
                              std::size_t* stored_size) override {
    return read_template_variable(buffer, stored_size);
  }
  std::uint32_t current_process_id() override { return static_cast<std::uint32_t>(::getpid()); }
  // The event is a pipe that the start makes; the command is not our child.
  // A cancellation acts in the wait and unwinds through the start, which
  // lets go of everything on its way out.
  bool start_and_wait(command_line_writer& writer) override {
    char command_line[command_line_capacity];
    if (!writer.write(command_signal_fd, command_line)) return false;
    shell_start shell;
    return shell.start(command_line) && shell.wait_for_signal();
  }
  void debug_break() override { trap_in_caller(); }
};

// Constant-initialised and trivially destroyed: usable before the first
// static initialiser and after the last static destructor.
linux_services native_services;
static_assert(std::is_trivially_destructible_v<linux_services>,
              "the services stay usable in the last static destructors");

}  // namespace

services& native() { return native_services; }

}  // namespace tavik::debug::platform
