#include "system/this_thread.hpp"

#include <sys/syscall.h>
#include <unistd.h>

namespace tavik::system {

// The kernel's id of the thread: gdb's "LWP", the task in /proc.
unsigned long long thread_number() noexcept {
  return static_cast<unsigned long long>(::syscall(SYS_gettid));
}

void wait_forever() noexcept {
  for (;;) ::pause();
}

}  // namespace tavik::system
