// The demangler against the golden table: the typeid names that g++ and
// clang++ give real types, each with the text of GCC's and of LLVM's
// runtime (scripts/make-demangle-golden made it). Every row checks this
// dialect: its runtime's text, or the name shown mangled where that
// runtime refuses it or where this demangler does not read it (the list
// below, with the reason for each).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "demangle/demangle.hpp"
#include "demangle/dialect_under_test.hpp"
#include "demangle/golden_table.hpp"

namespace {

using tavik::detail::demangle_status;
using tavik::detail::demangle_type;

using vexlo_test::golden;
using vexlo_test::golden_row;

struct not_read {
  char const* mangled;
  bool gnu;
  bool llvm;
};

// Names of real types that this demangler shows mangled, though the
// runtime reads them.
not_read const shown_mangled[] = {
    // A pointer or qualifier around a closure whose parameters hold a
    // function, an array or the same qualifier: GCC's runtime moves it into
    // them ("int (**)(long)"), a text of its own.
    {"PZN5names17local_in_functionEiEUlPKcRlONSt7__cxx1112basic_stringIcSt11char_"
     "traitsIcESaIcEEEPFilEzE2_",
     true, false},
    {"PZN5names17local_in_functionEiEUlPFvvERA3_iE3_", true, false},
    {"N4user4packIJPZN5names17local_in_functionEiEUlPFvvERA3_iE3_EEE", true, false},
    {"PKZN5names17local_in_functionEiEUlPKiRKPKcE4_", true, false},
    // A pack expansion (Dp), an expression (DT, X...E), an operator's name
    // (cl), a floating, pointer or nullptr literal, a closure in a
    // variable's initializer (M), a vector type (Dv): forms this demangler
    // does not read.
    {"ZN5names17local_in_functionEiEUlDpOT_E6_", false, true},
    {"ZN5names18returning_templateIiJclEEET_DpT0_E5local", true, true},
    {"ZN5names18returning_templateINSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEJEEET_"
     "DpT0_E5local",
     true, true},
    {"ZN5names18returning_templateINSt3__112basic_stringIcNS1_11char_traitsIcEENS1_"
     "9allocatorIcEEEEJEEET_DpT0_E5local",
     true, true},
    {"ZN5names13with_decltypeIiEEDTplfp_Li1EET_E5local", true, true},
    {"ZN5names16member_functionsclEiE5local", true, true},
    {"ZZN5names18lambdas_in_lambdasEvENKUlvE_clEvEUlvE_", true, true},
    {"ZZN5names18lambdas_in_lambdasEvENKUlvE_clEvE9in_lambda", true, true},
    {"ZZN5names18lambdas_in_lambdasEvENK4$_18clEvEUlvE_", true, true},
    {"ZZN5names18lambdas_in_lambdasEvENK4$_18clEvE9in_lambda", true, true},
    {"N4user9any_valueILDu120EEE", true, false},
    {"N4user9any_valueILDs120EEE", true, false},
    {"N4user9any_valueILDi120EEE", true, false},
    {"N4user9any_valueILDnEEE", true, true},
    {"N4user9any_valueILDn0EEE", true, false},
    {"N4user9any_valueILd3ff8000000000000EEE", true, true},
    {"N4user9any_valueIXadL_Z10global_intEEEE", true, true},
    {"N4user13pointer_valueILPi0EEE", true, true},
    {"N4user13pointer_valueIXadL_Z10global_intEEEE", true, true},
    {"N5names16namespace_lambdaMUliE_E", true, true},
    {"N5names13inline_lambdaMUllE_E", true, true},
    {"Dv4_i", true, true},
};

bool shown_mangled_here(char const* mangled) {
  for (not_read const& n : shown_mangled)
    if (std::strcmp(n.mangled, mangled) == 0) return vexlo_test::llvm_dialect ? n.llvm : n.gnu;
  return false;
}

class golden_names : public ::testing::TestWithParam<golden_row> {};

TEST_P(golden_names, read_as_this_dialects_runtime_reads_them) {
  golden_row const& row = GetParam();
  char const* const expected = vexlo_test::spelling_here(row.gnu, row.llvm);
  char out[2048];
  auto const result = demangle_type(row.mangled, out, sizeof out);
  if (*expected == '\0' || shown_mangled_here(row.mangled)) {
    EXPECT_EQ(result.status, demangle_status::unknown) << out;
    EXPECT_STREQ(out, row.mangled);
  } else {
    EXPECT_EQ(result.status, demangle_status::complete) << out;
    EXPECT_STREQ(out, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(demangle, golden_names, ::testing::ValuesIn(golden));

// A name listed as not read is in the table, and read by this dialect's
// runtime: the list says nothing stale.
TEST(demangle, lists_as_not_read_only_names_of_the_table) {
  for (not_read const& n : shown_mangled) {
    bool found = false;
    for (golden_row const& row : golden) {
      if (std::strcmp(row.mangled, n.mangled) != 0) continue;
      found = true;
      char const* const runtime = vexlo_test::spelling_here(row.gnu, row.llvm);
      if (vexlo_test::llvm_dialect ? n.llvm : n.gnu)
        EXPECT_STRNE(runtime, "") << n.mangled << ": the runtime refuses it too";
    }
    EXPECT_TRUE(found) << n.mangled;
  }
}

}  // namespace
