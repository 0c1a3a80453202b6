// Makes the next exec of this process fail, where that can be shown.
#ifndef VEXLO_TESTS_SUPPORT_FAILING_EXEC_HPP
#define VEXLO_TESTS_SUPPORT_FAILING_EXEC_HPP

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace vexlo_test {

// Whether valgrind runs this process: valgrind cannot go on from an exec
// that fails (the process dies in it before it can tell anyone), so an exec
// that fails cannot be shown there.
inline bool running_under_valgrind() {
  char const* const preloaded = std::getenv("LD_PRELOAD");
  return preloaded && std::strstr(preloaded, "/vgpreload") != nullptr;
}

// An environment string longer than the kernel takes (128 KiB): every exec
// of this process then fails with E2BIG.
inline void make_execs_fail() {
  static std::string too_long = "VEXLO_TEST_TOO_LONG=" + std::string(200 * 1024, 'x');
  ::putenv(&too_long[0]);
}

inline void let_execs_succeed() { ::unsetenv("VEXLO_TEST_TOO_LONG"); }

// Whether a test can show an exec that fails in this process; when it
// cannot, it says so, and the test leaves that case out.
inline bool failing_exec_shown() {
  if (!running_under_valgrind()) return true;
  std::cout << "[ note ] an exec that fails cannot be shown here\n";
  return false;
}

}  // namespace vexlo_test

#endif
