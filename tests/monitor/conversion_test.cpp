// Every kind of escaping exception, and the record the monitor makes of it.
#include "support/record.hpp"
#include "support/throwing_cases.hpp"

#include <tavik/execution_monitor.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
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

// A new row in the table becomes a test of its own, listed under its row name, so gtest needs that
// name to be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(AllRows, Conversion, testing::ValuesIn(vexlo_test::all_throwing_cases()),
                         [](testing::TestParamInfo<any_throwing_case> const& info) {
                           return info.param.name;
                         });

TEST(ConversionLimits, MessageNearTheCut) {
  // "C string: " is 10 characters, so these land at 509 to 512.
  for (std::size_t length : {499u, 500u, 501u, 502u}) {
    // Declared outside the lambda because only its pointer is thrown: the characters must outlive
    // the conversion that reads them.
    std::string const thrown(length, 'y');
    std::optional<vexlo_test::record> const r = record_of([&] { throw thrown.c_str(); });
    ASSERT_TRUE(r) << length;
    // 499 characters give 10 + 499 = 509; once the sum passes longest_message, the size stays
    // there.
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
    // The range's end is also the string's end, so what().begin() can be read as a C string even
    // after a cut.
    EXPECT_EQ(*e.what().end(), '\0');
    // Leaves before the FAIL below, which is reached only if execute returns.
    return;
  }
  FAIL() << "no record";
}

// A text handed on uncopied from the previous record (its what().begin(),
// thrown again) lies in the very buffer that the next conversion writes: it
// must come out as it was, for every row whose text can come from there.
struct handed_on {
  char const* name;
  std::function<void(char const*)> raise;  // throws the given text in its row's way
  // Builds the full message expected for a text; the cut is applied by the test, not here.
  std::function<std::string(std::string const&)> message;
};

// Hands out the text it was given, as a user's class may keep a record's.
struct text_holder : std::exception {
  // Keeps the pointer and copies nothing, so what() leads back into the previous record's buffer
  // while the next one is being written.
  explicit text_holder(char const* text) : text_(text) {}
  char const* what() const noexcept override { return text_; }
  char const* text_;
};

TEST(HandedOnText, IsReportedAsItWas) {
  handed_on const rows[] = {
      {"c_string", [](char const* text) { throw text; },
       [](std::string const& text) { return "C string: " + text; }},
      {"what_of_a_users_class", [](char const* text) { throw text_holder(text); },
       [](std::string const& text) { return "std::exception: " + text; }},
      {"failed_expression",
       [](char const* text) {
         // Set right before the throw, so that no other call can change the error whose text the
         // row expects.
         errno = EINVAL;
         throw tavik::system_error(text);
       },
       [](std::string const& text) {
         return "system_error produced by: " + text + ": " + std::strerror(EINVAL);
       }},
  };
  // A short message, and one that fills the buffer to the cut.
  std::string const firsts[] = {"first", std::string(600, 'p')};
  for (handed_on const& row : rows) {
    for (std::string const& first : firsts) {
      // One monitor serves both runs of a pair, and a new one starts each pair, so no text carries
      // over from another row.
      tavik::execution_monitor monitor;
      char const* previous = nullptr;
      std::string previous_text;
      try {
        monitor.execute([&]() -> int { throw first; });
      } catch (tavik::execution_exception const& e) {
        previous = e.what().begin();
        // Copied now, since the second run may overwrite the characters that previous points to.
        previous_text = text(e.what());
      }
      ASSERT_NE(previous, nullptr);
      std::optional<vexlo_test::record> const r = vexlo_test::record_of_run(monitor, [&]() -> int {
        row.raise(previous);
        return 0;
      });
      ASSERT_TRUE(r) << row.name;
      // After "first" the previous text is "std::string: first", so the C string row expects "C
      // string: std::string: first". After 600 characters that text already fills the buffer, and
      // the second prefix pushes its tail past the cut.
      EXPECT_EQ(r->message, vexlo_test::cut(row.message(previous_text)))
          << row.name << ", after " << first.size() << " characters";
    }
  }
}

TEST(Execute, ResultsPassUnchanged) {
  tavik::execution_monitor monitor;
  // Zero, negative numbers and INT_MIN show that no result is taken for a failure.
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

  // Runs the callable from inside the monitor's translator chain and notes the address of the
  // record passing through, for comparison with the one that reaches the caller.
  struct witness : tavik::detail::translate_exception_base {
    explicit witness(tavik::scoped_ptr<translate_exception_base>& holder, void const** seen)
        : translate_exception_base(holder), seen_(seen) {}
    int operator()(tavik::unit_test::callback0<int> const& run) override {
      try {
        return run();
      } catch (execution_exception const& e) {
        *seen_ = &e;
        // A bare throw passes on the same object; throwing e would make a copy with another
        // address.
        throw;
      }
    }
    void const** seen_;
  };

  tavik::execution_monitor monitor;
  // The witness is built before reset runs, so its base class receives the holder while it still
  // has its earlier content. The holder then owns the witness.
  monitor.translator_chain.reset(new witness(monitor.translator_chain, &thrown_at));
  try {
    monitor.execute([&]() -> int {
      throw execution_exception(static_cast<execution_exception::error_code>(-7), message,
                                execution_exception::location("f.cpp", 5, "fun"));
    });
    FAIL() << "no record";
  } catch (execution_exception const& e) {
    EXPECT_EQ(&e, thrown_at);
    // Compares pointers, not characters: the record still refers to the caller's array, not to a
    // copy in the monitor's buffer.
    EXPECT_EQ(e.what().begin(), message);
    EXPECT_EQ(vexlo_test::record_from(e),
              (vexlo_test::record{"own message", "f.cpp", 5, "fun", -7}));
  }
}

TEST(Execute, EmptyCallbackIsReportedNotACrash) {
  tavik::execution_monitor monitor;
  // Called directly, an empty callback throws an exception that converts like any other standard
  // one; the next check hands the empty callback to execute itself.
  EXPECT_EQ(record_of([] { tavik::unit_test::callback0<int>()(); }),
            vexlo_test::record{std::string("std::exception: ") + std::bad_function_call().what()});
  EXPECT_THROW(monitor.execute(tavik::unit_test::callback0<int>()), tavik::execution_exception);
}

TEST(Execute, KeepsTheCallersErrno) {
  tavik::execution_monitor monitor;
  // A nonzero start value reveals a reset to zero as well as an overwrite.
  errno = EDOM;
  monitor.execute([] { return 0; });
  EXPECT_EQ(errno, EDOM);
}

}  // namespace
