// Windows: the handles that this process holds open, for tests that check
// that a call leaves none behind. Wine's GetProcessHandleCount answers 0
// whatever is open, so each value is asked after in turn. Handle values
// are multiples of 4, and freed ones are handed out again before new ones:
// a process of the suite, which holds a few hundred handles at most, holds
// them all among the first 2,048 values.
#ifndef VEXLO_TESTS_SUPPORT_OPEN_HANDLES_HPP
#define VEXLO_TESTS_SUPPORT_OPEN_HANDLES_HPP

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <set>

namespace vexlo_test {

inline std::set<std::uintptr_t> open_handles() {
  std::set<std::uintptr_t> open;
  for (std::uintptr_t value = 4; value < 0x2000; value += 4) {
    DWORD flags = 0;
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) open.insert(value);
  }
  return open;
}

}  // namespace vexlo_test

#endif
