// Makes the next exec of this process fail, where that can be shown.
#ifndef VEXLO_TESTS_SUPPORT_FAILING_EXEC_HPP
#define VEXLO_TESTS_SUPPORT_FAILING_EXEC_HPP

#include <cstdlib>
#include <cstring>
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

}  // namespace vexlo_test

#endif
