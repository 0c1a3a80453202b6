// TAVIK_THROW: the thrown object is the given exception, and the monitor's
// record of it names the place of the throw.
#include "support/record.hpp"

#include <tavik/execution_monitor.hpp>
#include <tavik/throw.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

using vexlo_test::record;
using vexlo_test::record_of;

// Has no base class, yet a handler for tavik::exception catches it after TAVIK_THROW, so the
// thrown object carries both parts.
struct parse_error {
  std::string file;
  int line;
};

// Derives straight from std::exception, so the record can name only that base: "std::exception:
// own text".
struct own_text : std::exception {
  char const* what() const noexcept override { return "own text"; }
};

// Carries a place of its own, which the throw's place replaces.
struct placed_error : std::logic_error, tavik::exception {
  placed_error() : std::logic_error("placed"), tavik::exception("elsewhere", "elsewhere.cpp", 3) {}
};

// With no standard base there is no what() to report, hence the fixed text "unknown
// tavik::exception". The 5 in detail shows that the derived part survives the throw.
struct only_placed : tavik::exception {
  int detail = 5;
};

// The unique_ptr rules out copying, so throwing an rvalue of this type compiles only if it is
// moved all the way.
struct move_only {
  std::unique_ptr<int> value;
};

// Each thrower is a function of its own, so that the function name is known.
int throw_runtime_error() { TAVIK_THROW(std::runtime_error("bad config")); }
// Each of these constants must stay directly below its one-line thrower. A line put between the
// two makes __LINE__ - 1 point at the wrong place.
int const runtime_error_line = __LINE__ - 1;
int throw_out_of_range() { TAVIK_THROW(std::out_of_range("index 9")); }
int const out_of_range_line = __LINE__ - 1;
int throw_own_text() { TAVIK_THROW(own_text()); }
int const own_text_line = __LINE__ - 1;
int throw_parse_error() { TAVIK_THROW(parse_error{"settings.ini", 12}); }
int const parse_error_line = __LINE__ - 1;
int throw_placed_error() { TAVIK_THROW(placed_error()); }
int const placed_error_line = __LINE__ - 1;
int throw_only_placed() { TAVIK_THROW(only_placed()); }
int const only_placed_line = __LINE__ - 1;

struct located {
  char const* function;
  int line;
  std::function<int()> thrower;
  char const* message;
};

TEST(LocatedThrow, TheRecordNamesThePlaceOfTheThrow) {
  located const cases[] = {
      {"throw_runtime_error", runtime_error_line, throw_runtime_error,
       "std::runtime_error: bad config"},
      {"throw_out_of_range", out_of_range_line, throw_out_of_range, "std::out_of_range: index 9"},
      {"throw_own_text", own_text_line, throw_own_text, "std::exception: own text"},
      {"throw_parse_error", parse_error_line, throw_parse_error, "unknown tavik::exception"},
      {"throw_placed_error", placed_error_line, throw_placed_error, "std::logic_error: placed"},
      {"throw_only_placed", only_placed_line, throw_only_placed, "unknown tavik::exception"},
  };
  // The throwers share this file, so one __FILE__ serves every row. The assertion comes before
  // made is dereferenced and ends the test at the first thrower without a record.
  for (auto const& c : cases) {
    auto const made = record_of(c.thrower);
    ASSERT_TRUE(made) << c.function << " threw nothing";
    EXPECT_EQ(*made, (record{c.message, __FILE__, static_cast<unsigned int>(c.line), c.function}));
  }
}

TEST(LocatedThrow, HandlersOfTheExceptionCatchItWithItsContents) {
  try {
    throw_parse_error();
    FAIL() << "nothing thrown";
  } catch (parse_error const& e) {
    EXPECT_EQ(e.file, "settings.ini");
    EXPECT_EQ(e.line, 12);
  }
  try {
    // The same throw is now caught by its library part, which holds the place; the handler above
    // saw only the parse_error part.
    throw_parse_error();
  } catch (tavik::exception const& e) {
    EXPECT_STREQ(e.origin_file, __FILE__);
    EXPECT_EQ(e.origin_line, parse_error_line);
  }
  try {
    throw_runtime_error();
  } catch (std::exception const& e) {
    EXPECT_STREQ(e.what(), "bad config");
  }
  // A class that is a tavik::exception keeps its own members and has one
  // tavik::exception part: the one whose fields were set.
  try {
    throw_only_placed();
  } catch (only_placed const& e) {
    EXPECT_EQ(e.detail, 5);
    EXPECT_EQ(e.origin_line, only_placed_line);
    EXPECT_STREQ(e.origin_function, "throw_only_placed");
  }
}

TEST(LocatedThrow, CopiesAnLvalueAndMovesAnRvalue) {
  // Being const, the lvalue cannot be moved from, and the differing address in the handler shows
  // that a separate object was thrown.
  std::runtime_error const kept("kept");
  try {
    TAVIK_THROW(kept);
  } catch (std::runtime_error const& e) {
    EXPECT_NE(&e, &kept);
    EXPECT_STREQ(e.what(), "kept");
  }
  // Starts with the default origin_line of -1, so a later value other than -1 can only come from
  // the throw.
  only_placed const unplaced;
  try {
    TAVIK_THROW(unplaced);
  } catch (only_placed const& e) {
    EXPECT_NE(e.origin_line, -1);
  }
  EXPECT_EQ(unplaced.origin_line, -1);  // the copy was placed, not the original

  try {
    TAVIK_THROW(move_only{std::unique_ptr<int>(new int(42))});
  } catch (move_only const& e) {
    ASSERT_NE(e.value, nullptr);
    EXPECT_EQ(*e.value, 42);
  }
}

TEST(LocatedThrow, ATranslatorOfTheExceptionTakesIt) {
  tavik::execution_monitor monitor;
  tavik::register_exception_translator<parse_error>(monitor,
                                                    [](parse_error const& e) { return e.line; });
  // The translator is registered for plain parse_error but must also accept the object TAVIK_THROW
  // makes. It returns that object's line, 12, as the run's result.
  EXPECT_EQ(monitor.execute(throw_parse_error), 12);
}

}  // namespace
