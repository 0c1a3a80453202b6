// Every kind of escaping exception, and the record the monitor makes of it.
#include "support/record.hpp"
#include "support/throwing_cases.hpp"

#include <tavik/execution_monitor.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using vexlo_test::any_throwing_case;
using vexlo_test::record_of;
using vexlo_test::text;

class Conversion : public testing::TestWithParam<any_throwing_case> {};

TEST_P(Conversion, GivesTheRecordOfItsRow) {
  EXPECT_EQ(record_of(GetParam().raise), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(AllRows, Conversion, testing::ValuesIn(vexlo_test::all_throwing_cases()),
                         [](testing::TestParamInfo<any_throwing_case> const& info) {
                           return info.param.name;
                         });

TEST(ConversionLimits, MessageNearTheCut) {
  // "C string: " is 10 characters, so these land at 509 to 512.
  for (std::size_t length : {499u, 500u, 501u, 502u}) {
    std::string const thrown(length, 'y');
    std::optional<vexlo_test::record> const r = record_of([&] { throw thrown.c_str(); });
    ASSERT_TRUE(r) << length;
    std::size_t const expected = std::min<std::size_t>(10 + length, vexlo_test::longest_message);
    EXPECT_EQ(r->message.size(), expected) << length;
    EXPECT_EQ(r->message, vexlo_test::cut("C string: " + thrown));
  }
}

TEST(ConversionLimits, MessageRangeEndsAtTheCut) {
  tavik::execution_monitor monitor;
  try {
    monitor.execute([]() -> int { throw std::runtime_error(std::string(600, 'x')); });
  } catch (tavik::execution_exception const& e) {
    ASSERT_EQ(e.what().size(), vexlo_test::longest_message);
    EXPECT_EQ(*e.what().end(), '\0');
    return;
  }
  FAIL() << "no record";
}

TEST(Execute, ResultsPassUnchanged) {
  tavik::execution_monitor monitor;
  for (int value : {7, 0, -1, 200, INT_MIN}) {
    EXPECT_EQ(monitor.execute([value] { return value; }), value);
  }
}

TEST(Execute, AbortEndsTheRunWithZero) {
  tavik::execution_monitor monitor;
  EXPECT_EQ(monitor.execute([]() -> int { throw tavik::execution_aborted(); }), 0);
}

TEST(Execute, RecordPassesAsTheVeryObject) {
  using tavik::execution_exception;
  char const message[] = "own message";
  void const* thrown_at = nullptr;

  struct witness : tavik::detail::translate_exception_base {
    explicit witness(tavik::scoped_ptr<translate_exception_base>& holder, void const** seen)
        : translate_exception_base(holder), seen_(seen) {}
    int operator()(tavik::unit_test::callback0<int> const& run) override {
      try {
        return run();
      } catch (execution_exception const& e) {
        *seen_ = &e;
        throw;
      }
    }
    void const** seen_;
  };

  tavik::execution_monitor monitor;
  monitor.translator_chain.reset(new witness(monitor.translator_chain, &thrown_at));
  try {
    monitor.execute([&]() -> int {
      throw execution_exception(static_cast<execution_exception::error_code>(-7), message,
                                execution_exception::location("f.cpp", 5, "fun"));
    });
    FAIL() << "no record";
  } catch (execution_exception const& e) {
    EXPECT_EQ(&e, thrown_at);
    EXPECT_EQ(e.what().begin(), message);
    EXPECT_EQ(vexlo_test::record_from(e),
              (vexlo_test::record{"own message", "f.cpp", 5, "fun", -7}));
  }
}

TEST(Execute, EmptyCallbackIsReportedNotACrash) {
  tavik::execution_monitor monitor;
  EXPECT_EQ(record_of([] { tavik::unit_test::callback0<int>()(); }),
            vexlo_test::record{std::string("std::exception: ") + std::bad_function_call().what()});
  EXPECT_THROW(monitor.execute(tavik::unit_test::callback0<int>()), tavik::execution_exception);
}

TEST(Execute, KeepsTheCallersErrno) {
  tavik::execution_monitor monitor;
  errno = EDOM;
  monitor.execute([] { return 0; });
  EXPECT_EQ(errno, EDOM);
}

}  // namespace
