// The order of the monitor's rows: an exception that two neighbouring rows
// both match goes to the earlier one. Each case throws an object of a class
// derived from the classes of two neighbouring rows.
#include "support/record.hpp"

#include <tavik/execution_monitor.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace {

using tavik::execution_exception;

// One base of a class that derives from two rows' classes, built with a text
// of its own where the class takes one.
template <typename T, bool = std::is_default_constructible<T>::value>
struct part : T {
  part() : T() {}
};
template <typename T>
struct part<T, false> : T {
  part() : T(typeid(T).name()) {}
};
template <>
struct part<std::string> : std::string {
  part() : std::string("the string part") {}
};
template <>
struct part<tavik::exception> : tavik::exception {
  part() : tavik::exception("located_fn", "located.cpp", 31) {}
};
template <>
struct part<tavik::system_error> : tavik::system_error {
  part() : tavik::system_error((errno = ENOENT, "open(\"part\")")) {}
};
template <>
struct part<execution_exception> : execution_exception {
  part()
      : execution_exception(static_cast<error_code>(-3), "own record",
                            location("own.cpp", 8, "own_fn")) {}
};

template <typename Earlier, typename Later>
struct both : part<Earlier>, part<Later> {};

// The message of a standard row for the part of `object` of class T.
template <typename T, typename Object>
std::string standard_row(char const* name, Object const& object) {
  return std::string(name) + ": " + static_cast<T const&>(object).what();
}

struct first_match_case {
  char const* name;
  std::function<void()> raise;
  std::optional<vexlo_test::record> expected;  // none: the run ends quietly with 0
};

void PrintTo(first_match_case const& c, std::ostream* os) { *os << c.name; }

template <typename Earlier, typename Later>
first_match_case standard_pair(char const* name, char const* earlier_row) {
  return {name, [] { throw both<Earlier, Later>(); },
          vexlo_test::record{standard_row<Earlier>(earlier_row, both<Earlier, Later>())}};
}

std::vector<first_match_case> cases() {
  using vexlo_test::record;
  return {
      {"string_before_bad_alloc", [] { throw both<std::string, std::bad_alloc>(); },
       record{"std::string: the string part"}},
      standard_pair<std::bad_alloc, std::bad_cast>("bad_alloc_before_bad_cast", "std::bad_alloc"),
      standard_pair<std::bad_cast, std::bad_typeid>("bad_cast_before_bad_typeid", "std::bad_cast"),
      standard_pair<std::bad_typeid, std::bad_exception>("bad_typeid_before_bad_exception",
                                                         "std::bad_typeid"),
      standard_pair<std::bad_exception, std::domain_error>("bad_exception_before_domain_error",
                                                           "std::bad_exception"),
      standard_pair<std::domain_error, std::invalid_argument>(
          "domain_error_before_invalid_argument", "std::domain_error"),
      standard_pair<std::invalid_argument, std::length_error>(
          "invalid_argument_before_length_error", "std::invalid_argument"),
      standard_pair<std::length_error, std::out_of_range>("length_error_before_out_of_range",
                                                          "std::length_error"),
      standard_pair<std::out_of_range, std::range_error>("out_of_range_before_range_error",
                                                         "std::out_of_range"),
      standard_pair<std::range_error, std::overflow_error>("range_error_before_overflow_error",
                                                           "std::range_error"),
      standard_pair<std::overflow_error, std::underflow_error>(
          "overflow_error_before_underflow_error", "std::overflow_error"),
      standard_pair<std::underflow_error, std::logic_error>("underflow_error_before_logic_error",
                                                            "std::underflow_error"),
      standard_pair<std::logic_error, std::runtime_error>("logic_error_before_runtime_error",
                                                          "std::logic_error"),
      // A second std::exception base would be ambiguous: runtime_error is one.
      {"runtime_error_before_exception", [] { throw part<std::runtime_error>(); },
       record{standard_row<std::runtime_error>("std::runtime_error", part<std::runtime_error>())}},
      // The class that the README names: its location comes from the tavik part.
      {"exception_before_tavik_exception", [] { throw both<std::exception, tavik::exception>(); },
       record{standard_row<std::exception>("std::exception", part<std::exception>()), "located.cpp",
              31, "located_fn"}},
      {"tavik_exception_before_system_error",
       [] { throw both<tavik::exception, tavik::system_error>(); },
       record{"unknown tavik::exception", "located.cpp", 31, "located_fn"}},
      {"system_error_before_execution_aborted",
       [] { throw both<tavik::system_error, tavik::execution_aborted>(); },
       record{std::string("system_error produced by: open(\"part\"): ") + std::strerror(ENOENT)}},
      {"execution_aborted_before_execution_exception",
       [] { throw both<tavik::execution_aborted, execution_exception>(); }, std::nullopt},
      // Passed on as it is, not made "unknown type" by the last row.
      {"execution_exception_before_any_other_type", [] { throw part<execution_exception>(); },
       record{"own record", "own.cpp", 8, "own_fn", -3}},
  };
}

class FirstMatch : public testing::TestWithParam<first_match_case> {};

TEST_P(FirstMatch, TheEarlierRowTakesIt) {
  first_match_case const& c = GetParam();
  tavik::execution_monitor monitor;
  int result = -1;
  std::optional<vexlo_test::record> record;
  try {
    result = monitor.execute([&] {
      c.raise();
      return 1;
    });
  } catch (execution_exception const& e) {
    record = vexlo_test::record_from(e);
  }
  EXPECT_EQ(record, c.expected);
  if (!c.expected) EXPECT_EQ(result, 0);
}

INSTANTIATE_TEST_SUITE_P(NeighbouringRows, FirstMatch, testing::ValuesIn(cases()),
                         [](testing::TestParamInfo<first_match_case> const& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
