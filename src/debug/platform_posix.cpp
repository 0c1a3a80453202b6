// POSIX stand-ins for the Windows services that debugger support uses. The
// start-up lookup finds them by module and name in a table of our own, so
// that it runs the same code as on Windows.
#include "platform.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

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
  static module const modules[] = {
      {"kernel32", std::begin(kernel32), std::end(kernel32)},
      {"advapi32", nullptr, nullptr},
  };
  for (module const& m : modules) {
    if (std::strcmp(m.name, name) == 0) return &m;
  }
  return nullptr;
}

module_handle find_module(char const* name) {
  return const_cast<module*>(find_in_table(name));
}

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

constexpr services native_services{&find_module, &load_module, &find_entry_point, &debug_break};

}  // namespace

services const& native() { return native_services; }

}  // namespace tavik::debug::platform
