// The checks of the programs that play a user's program and so use no test
// framework (tests/headers/): each failed check is printed, and the last
// line "all N checks passed", which their tests look for, only when none
// failed. C++11, and nothing beyond the C library.
#ifndef VEXLO_TESTS_SUPPORT_CHECKS_HPP
#define VEXLO_TESTS_SUPPORT_CHECKS_HPP

#include <cstdio>

namespace vexlo_test {

struct check_counts {
  int checks;
  int failures;
};

inline check_counts& counts() {
  static check_counts kept = {0, 0};
  return kept;
}

inline void check(bool ok, char const* what) {
  ++counts().checks;
  if (!ok) {
    ++counts().failures;
    std::printf("FAILED: %s\n", what);
  }
}

// The program's exit status: the number of failed checks.
inline int checks_result() {
  if (counts().failures == 0) std::printf("all %d checks passed\n", counts().checks);
  return counts().failures;
}

}  // namespace vexlo_test

#endif
