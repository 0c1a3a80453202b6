#include "system/this_thread.hpp"

#include <windows.h>

namespace tavik::system {

// The thread id that Windows' debuggers and tools show.
unsigned long long thread_number() noexcept { return GetCurrentThreadId(); }

void wait_forever() noexcept {
  for (;;) Sleep(INFINITE);
}

}  // namespace tavik::system
