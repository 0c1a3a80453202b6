// The kernel's id of the thread: gdb's "LWP", the task in /proc.
#include "system/thread_number.hpp"

#include <sys/syscall.h>
#include <unistd.h>

namespace tavik::system {

unsigned long long thread_number() noexcept {
  return static_cast<unsigned long long>(::syscall(SYS_gettid));
}

}  // namespace tavik::system
