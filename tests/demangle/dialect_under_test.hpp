// Which dialect of the demangler a test program is linked with, and the
// spelling of a row for it.
#ifndef VEXLO_TESTS_DEMANGLE_DIALECT_UNDER_TEST_HPP
#define VEXLO_TESTS_DEMANGLE_DIALECT_UNDER_TEST_HPP

namespace vexlo_test {

constexpr bool llvm_dialect = VEXLO_TEST_LLVM_DIALECT;

inline char const* spelling_here(char const* gnu, char const* llvm) {
  return llvm_dialect ? llvm : gnu;
}

}  // namespace vexlo_test

#endif
