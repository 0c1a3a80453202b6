// Bad input through the public interface that the other tables leave out:
// messages just below, at and above the cut in every row that takes a
// text, null texts and extreme lines in the located rows, and a record
// whose code and length the monitor must pass untouched.
#include "support/located.hpp"
#include "support/record.hpp"

#include <tavik/execution_monitor.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using tavik::execution_exception;
using vexlo_test::cut;
using vexlo_test::located;
using vexlo_test::record;

struct null_runtime_what : std::runtime_error {
  null_runtime_what() : std::runtime_error("unused") {}
  char const* what() const noexcept override { return nullptr; }
};

struct bad_input {
  std::string name;
  std::function<void()> raise;
  record expected;
};

void PrintTo(bad_input const& c, std::ostream* os) { *os << c.name; }

// Texts that make the message 509 to 512 characters long before the cut.
std::string filler(std::size_t message_length, char const* prefix) {
  return std::string(message_length - std::strlen(prefix), 'm');
}

std::vector<bad_input> cases() {
  std::vector<bad_input> all;
  for (std::size_t length : {509u, 510u, 511u, 512u}) {
    std::string const n = std::to_string(length);
    std::string const for_string = filler(length, "std::string: ");
    std::string const for_what = filler(length, "std::runtime_error: ");
    std::string const for_expression = filler(length, "system_error produced by: : ");
    all.push_back({"std_string_" + n,
                   [for_string] { throw for_string; },
                   {cut("std::string: " + for_string)}});
    all.push_back({"what_" + n,
                   [for_what] { throw std::runtime_error(for_what); },
                   {cut("std::runtime_error: " + for_what)}});
    // The error text stands behind the expression, so the cut falls in it.
    all.push_back(
        {"expression_" + n,
         [for_expression] {
           errno = EPERM;
           throw tavik::system_error(for_expression.c_str());
         },
         {cut("system_error produced by: " + for_expression + ": " + std::strerror(EPERM))}});
  }

  std::string const long_message(512, 'r');
  all.push_back({"own_record_longer_than_the_cut_and_outside_the_codes",
                 [long_message] {
                   throw execution_exception(
                       static_cast<execution_exception::error_code>(INT32_MIN),
                       tavik::unit_test::const_string(long_message.c_str()),
                       execution_exception::location(nullptr, 4294967295u, nullptr));
                 },
                 {long_message, "unknown location", 4294967295u, "", INT32_MIN}});
  all.push_back({"null_what_of_a_runtime_error",
                 [] { throw null_runtime_what(); },
                 {"std::runtime_error: (null)"}});
  all.push_back({"standard_and_tavik_with_null_names",
                 [] {
                   throw located<>({nullptr, nullptr, 0}, "located");
                 },
                 {"std::runtime_error: located"}});

  struct {
    int origin_line;
    unsigned int line;
  } const lines[] = {{0, 0u}, {INT_MAX, 2147483647u}, {INT_MIN, 2147483648u}, {-2, 4294967294u}};
  for (auto const& l : lines) {
    all.push_back({"origin_line_" + std::to_string(l.line),
                   [l] {
                     throw located<>({"fn", "f.cpp", l.origin_line}, "located");
                   },
                   {"std::runtime_error: located", "f.cpp", l.line, "fn"}});
  }
  return all;
}

class BadInput : public testing::TestWithParam<bad_input> {};

TEST_P(BadInput, GivesTheRecordOfItsRow) {
  EXPECT_EQ(vexlo_test::record_of(GetParam().raise), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(PublicInterface, BadInput, testing::ValuesIn(cases()),
                         [](testing::TestParamInfo<bad_input> const& info) {
                           return info.param.name;
                         });

}  // namespace
