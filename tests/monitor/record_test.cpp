/*
 * Checks the value types around a failure, built directly without running a monitor: the location,
 * the record that holds one, and the other types the library throws. Many checks compare pointers
 * instead of characters, because locations and records refer to the caller's text and do not copy
 * it. The characters must therefore outlive the record, while the location object need not. Null
 * and empty texts are tried separately: a location tells them apart, but a record's message does
 * not.
 */
#include "support/record.hpp"

#include <tavik/execution_monitor.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <exception>
#include <memory>
#include <string>

namespace {

using tavik::execution_exception;
using tavik::unit_test::const_string;
using vexlo_test::text;

constexpr char builtin_message[] = "uncaught exception, system error or abort requested";

// For records whose place does not matter to the test.
execution_exception::location nowhere() { return {nullptr, 0, nullptr}; }

TEST(Location, NullTextsAreReplaced) {
  execution_exception::location const where(nullptr, 7, nullptr);
  EXPECT_EQ(text(where.file), "unknown location");
  EXPECT_EQ(where.file.size(), 16u);
  EXPECT_EQ(where.line, 7u);
  // Unlike the file, a null function gets no substitute wording. It becomes an empty range at
  // null_str(), so its pointers can still be compared.
  EXPECT_TRUE(where.function.empty());
  EXPECT_EQ(where.function.begin(), const_string::null_str());
  EXPECT_EQ(where.function.end(), const_string::null_str());
}

TEST(Location, EmptyTextsStayAtTheCallersText) {
  char const file[] = "";
  char const function[] = "";
  execution_exception::location const where(file, 0, function);
  EXPECT_TRUE(where.file.empty());
  // The pointer shows that an empty file name was kept and not swapped for "unknown location",
  // which is for null alone.
  EXPECT_EQ(where.file.begin(), file);
  EXPECT_TRUE(where.function.empty());
  EXPECT_EQ(where.function.begin(), function);
}

TEST(Location, PointsIntoTheGivenTextsAndKeepsAnyLine) {
  char const file[] = "a.cpp";
  char const function[] = "f";
  // Zero is kept as a line like any other, and 4294967295 is the top of a 32-bit unsigned int.
  for (unsigned int line : {0u, 1u, 4294967295u}) {
    execution_exception::location const where(file, line, function);
    EXPECT_EQ(where.file.begin(), file);
    EXPECT_EQ(where.file.end(), file + 5);
    EXPECT_EQ(where.function.begin(), function);
    EXPECT_EQ(where.function.size(), 1u);
    EXPECT_EQ(where.line, line);
  }
}

TEST(Record, EmptyMessageGivesTheBuiltInText) {
  char const somewhere[] = "x";
  // Covers default, null and literal empties, and a range of no length in front of a real 'x',
  // where only the equal ends show that it is empty.
  for (const_string empty : {const_string(), const_string(nullptr, nullptr),
                             const_string(somewhere, somewhere), const_string("")}) {
    execution_exception const e(execution_exception::uncaught_exception_error, empty, nowhere());
    EXPECT_EQ(text(e.what()), builtin_message);
    EXPECT_EQ(e.what().size(), 51u);
  }
}

TEST(Record, MessageIsTheVeryRangeEvenWithoutATerminatingNul) {
  char const chars[] = {'a', 'b', 'c'};  // no NUL after it
  const_string const message(chars, chars + 3);
  execution_exception const e(execution_exception::uncaught_exception_error, message, nowhere());
  EXPECT_EQ(e.what().begin(), chars);
  EXPECT_EQ(e.what().end(), chars + 3);
}

TEST(Record, KeepsAnyCode) {
  // The ends of the 32-bit range show that a code is stored whole, whether or not an enumerator
  // has that value.
  for (std::int32_t code : {205, 0, -1, 1, INT32_MIN, INT32_MAX}) {
    execution_exception const e(static_cast<execution_exception::error_code>(code), "m", nowhere());
    EXPECT_EQ(static_cast<std::int32_t>(e.code()), code);
  }
}

TEST(Record, LocationIsCopiedAndOutlivesTheCallersObject) {
  char const file[] = "file.cpp";
  char const function[] = "fn";
  // On the heap so that it can be changed and then destroyed before the record is read. A record
  // that merely referred to it would not reliably show 42.
  auto where = std::make_unique<execution_exception::location>(file, 42, function);
  execution_exception const e(execution_exception::uncaught_exception_error, "m", *where);
  where->line = 9;
  where.reset();
  // The record's own member, not a copy or a location kept elsewhere.
  auto const* const record_bytes = reinterpret_cast<char const*>(&e);
  // The two bounds together place the location wholly inside the record's own bytes.
  auto const* const where_bytes = reinterpret_cast<char const*>(&e.where());
  EXPECT_GE(where_bytes, record_bytes);
  EXPECT_LE(where_bytes + sizeof(execution_exception::location), record_bytes + sizeof e);
  EXPECT_EQ(e.where().file.begin(), file);
  EXPECT_EQ(e.where().line, 42u);
  EXPECT_EQ(e.where().function.begin(), function);
}

TEST(Record, CopySharesTheCharacters) {
  char const file[] = "file.cpp";
  execution_exception const e(execution_exception::uncaught_exception_error, "message",
                              execution_exception::location(file, 3, "g"));
  execution_exception const copy = e;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_EQ(copy.code(), e.code());
  // Equal pointers mean that copying a record copies no text, so the copy depends on the same
  // characters staying alive.
  EXPECT_EQ(copy.what().begin(), e.what().begin());
  EXPECT_EQ(copy.what().end(), e.what().end());
  EXPECT_EQ(copy.where().file.begin(), file);
  EXPECT_EQ(copy.where().line, 3u);
  EXPECT_EQ(copy.where().function.begin(), e.where().function.begin());
}

TEST(SystemError, KeepsErrnoOfConstructionAndThePointer) {
  char const expression[] = "open(path)";
  // Set before construction and cleared after it: an error that read errno only when asked would
  // give 0, not 2.
  errno = 2;
  tavik::system_error const error(expression);
  errno = 0;
  EXPECT_EQ(error.error_number, 2);
  EXPECT_EQ(error.failed_expression, expression);
}

TEST(LibraryTypes, AreNotStandardExceptions) {
  // The inner handler answers true for a standard exception. Anything else falls to the outer
  // catch-all, which swallows it so that the answer is false.
  auto caught_as_standard = [](auto&& raise) {
    try {
      try {
        raise();
      } catch (std::exception const&) {
        return true;
      }
    } catch (...) {
    }
    return false;
  };
  EXPECT_FALSE(caught_as_standard([] {
    throw execution_exception(execution_exception::uncaught_exception_error, "m", nowhere());
  }));
  EXPECT_FALSE(caught_as_standard([] { throw tavik::system_error("x"); }));
  EXPECT_FALSE(caught_as_standard([] { throw tavik::execution_aborted(); }));
}

TEST(TavikException, DefaultsToNoOrigin) {
  tavik::exception const e;
  EXPECT_EQ(e.origin_function, nullptr);
  EXPECT_EQ(e.origin_file, nullptr);
  // Lines are signed here, so -1 can mark a missing origin without clashing with a real line.
  EXPECT_EQ(e.origin_line, -1);
}

}  // namespace
