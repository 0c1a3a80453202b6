// The golden table: real types' typeid names, each with the text of GCC's
// and of LLVM's runtime (golden_names.inc, made by
// scripts/make-demangle-golden).
#ifndef VEXLO_TESTS_DEMANGLE_GOLDEN_TABLE_HPP
#define VEXLO_TESTS_DEMANGLE_GOLDEN_TABLE_HPP

#include <ostream>

namespace vexlo_test {

struct golden_row {
  char const* mangled;
  char const* gnu;
  char const* llvm;
};

inline void PrintTo(golden_row const& row, std::ostream* os) { *os << row.mangled; }

namespace {
golden_row const golden[] = {
#include "demangle/golden_names.inc"
};
}  // namespace

}  // namespace vexlo_test

#endif
