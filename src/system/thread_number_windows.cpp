// The thread id that Windows' debuggers and tools show.
#include "system/thread_number.hpp"

#include <windows.h>

namespace tavik::system {

unsigned long long thread_number() noexcept { return GetCurrentThreadId(); }

}  // namespace tavik::system
