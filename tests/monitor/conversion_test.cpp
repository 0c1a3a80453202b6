// Every kind of escaping exception, and the record the monitor makes of it.
#include "record_of.hpp"

#include <tavik/execution_monitor.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using vexlo_test::record_of;

struct derived_out_of_range : std::out_of_range {
  derived_out_of_range() : std::out_of_range("derived range") {}
};

struct plain_standard : std::exception {
  char const* what() const noexcept override { return "plain text"; }
};

struct null_what : std::exception {
  char const* what() const noexcept override { return nullptr; }
};

struct located_runtime_error : std::runtime_error, tavik::exception {
  located_runtime_error(int line)
      : std::runtime_error("located"), tavik::exception("origin_fn", "origin.cpp", line) {}
};

struct located_only : tavik::exception {
  located_only(char const* function, char const* file, int line)
      : tavik::exception(function, file, line) {}
};

struct located_bad_alloc : std::bad_alloc, tavik::exception {
  located_bad_alloc() : tavik::exception("alloc_fn", "alloc.cpp", 9) {}
};

std::string const long_text(600, 'x');

struct conversion_case {
  char const* name;
  std::function<void()> raise;
  std::string message;
  std::string file = "unknown location";
  unsigned int line = 0;
  std::string function = "";
};

// gtest would otherwise print the case's raw bytes, padding included.
void PrintTo(conversion_case const& c, std::ostream* os) { *os << c.name; }

std::string with_what(char const* prefix, std::exception const& e) {
  return std::string(prefix) + e.what();
}

std::vector<conversion_case> cases() {
  char mutable_text[] = "mutable";
  return {
      {"c_string", [] { throw "boom"; }, "C string: boom"},
      {"mutable_c_string", [mutable_text]() mutable { throw static_cast<char*>(mutable_text); },
       "C string: mutable"},
      {"null_c_string", [] { throw static_cast<char const*>(nullptr); }, "C string: (null)"},
      {"percent_in_c_string", [] { throw "100% %s %n %d"; }, "C string: 100% %s %n %d"},
      {"std_string", [] { throw std::string("text"); }, "std::string: text"},
      {"std_string_with_nul", [] { throw std::string("ab\0cd", 5); }, "std::string: ab"},
      {"bad_alloc", [] { throw std::bad_alloc(); },
       with_what("std::bad_alloc: ", std::bad_alloc())},
      {"bad_cast", [] { throw std::bad_cast(); }, with_what("std::bad_cast: ", std::bad_cast())},
      {"bad_typeid", [] { throw std::bad_typeid(); },
       with_what("std::bad_typeid: ", std::bad_typeid())},
      {"bad_exception", [] { throw std::bad_exception(); },
       with_what("std::bad_exception: ", std::bad_exception())},
      {"domain_error", [] { throw std::domain_error("d"); }, "std::domain_error: d"},
      {"invalid_argument", [] { throw std::invalid_argument("i"); }, "std::invalid_argument: i"},
      {"length_error", [] { throw std::length_error("l"); }, "std::length_error: l"},
      {"out_of_range", [] { throw std::out_of_range("o"); }, "std::out_of_range: o"},
      {"derived_out_of_range", [] { throw derived_out_of_range(); },
       "std::out_of_range: derived range"},
      {"range_error", [] { throw std::range_error("r"); }, "std::range_error: r"},
      {"overflow_error", [] { throw std::overflow_error("ov"); }, "std::overflow_error: ov"},
      {"underflow_error", [] { throw std::underflow_error("u"); }, "std::underflow_error: u"},
      {"logic_error", [] { throw std::logic_error("lg"); }, "std::logic_error: lg"},
      {"runtime_error", [] { throw std::runtime_error("rt"); }, "std::runtime_error: rt"},
      {"percent_in_what", [] { throw std::runtime_error("50% %s%s%n"); },
       "std::runtime_error: 50% %s%s%n"},
      {"long_what_cut_at_510", [] { throw std::runtime_error(long_text); },
       "std::runtime_error: " + long_text.substr(0, 490)},
      {"std_exception", [] { throw std::exception(); },
       with_what("std::exception: ", std::exception())},
      {"derived_from_std_exception", [] { throw plain_standard(); }, "std::exception: plain text"},
      {"null_what", [] { throw null_what(); }, "std::exception: (null)"},
      {"standard_and_tavik", [] { throw located_runtime_error(42); }, "std::runtime_error: located",
       "origin.cpp", 42, "origin_fn"},
      {"standard_and_tavik_without_line", [] { throw located_runtime_error(-1); },
       "std::runtime_error: located", "origin.cpp", 0, "origin_fn"},
      {"bad_alloc_and_tavik", [] { throw located_bad_alloc(); },
       with_what("std::bad_alloc: ", std::bad_alloc()), "alloc.cpp", 9, "alloc_fn"},
      {"tavik_exception", [] { throw located_only("fn", "file.cpp", 17); },
       "unknown tavik::exception", "file.cpp", 17, "fn"},
      {"tavik_exception_unlocated", [] { throw tavik::exception(); }, "unknown tavik::exception"},
      {"tavik_exception_negative_line", [] { throw located_only(nullptr, nullptr, -5); },
       "unknown tavik::exception", "unknown location", 4294967291u},
      {"system_error",
       [] {
         errno = ENOENT;
         throw tavik::system_error("open(\"x\")");
       },
       std::string("system_error produced by: open(\"x\"): ") + std::strerror(ENOENT)},
      {"system_error_null_expression",
       [] {
         errno = EACCES;
         throw tavik::system_error(nullptr);
       },
       std::string("system_error produced by: (null): ") + std::strerror(EACCES)},
      {"system_error_unknown_number",
       [] {
         errno = 98765;
         throw tavik::system_error("read");
       },
       std::string("system_error produced by: read: ") + std::strerror(98765)},
      {"int", [] { throw 3; }, "unknown type"},
      {"wide_c_string", [] { throw L"wide"; }, "unknown type"},
      {"wide_string", [] { throw std::wstring(L"wide"); }, "unknown type"},
  };
}

class Conversion : public testing::TestWithParam<conversion_case> {};

TEST_P(Conversion, GivesTheRecordOfItsRow) {
  conversion_case const& c = GetParam();
  vexlo_test::record const r = record_of(c.raise);
  EXPECT_EQ(r.code, 205);
  EXPECT_EQ(r.message, c.message);
  EXPECT_EQ(r.file, c.file);
  EXPECT_EQ(r.line, c.line);
  EXPECT_EQ(r.function, c.function);
}

INSTANTIATE_TEST_SUITE_P(AllRows, Conversion, testing::ValuesIn(cases()),
                         [](testing::TestParamInfo<conversion_case> const& info) {
                           return std::string(info.param.name);
                         });

TEST(ConversionLimits, MessageNearTheCut) {
  // "C string: " is 10 characters, so these land at 509 to 512.
  for (std::size_t length : {499u, 500u, 501u, 502u}) {
    std::string const thrown(length, 'y');
    vexlo_test::record const r = record_of([&] { throw thrown.c_str(); });
    std::size_t const expected = std::min<std::size_t>(10 + length, 510);
    EXPECT_EQ(r.message.size(), expected) << length;
    EXPECT_EQ(r.message, ("C string: " + thrown).substr(0, 510));
  }
}

TEST(ConversionLimits, MessageRangeEndsAtTheCut) {
  tavik::execution_monitor monitor;
  try {
    monitor.execute([]() -> int { throw std::runtime_error(long_text); });
  } catch (tavik::execution_exception const& e) {
    ASSERT_EQ(e.what().size(), 510u);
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
    EXPECT_EQ(static_cast<int>(e.code()), -7);
    EXPECT_EQ(e.what().begin(), message);
    EXPECT_EQ(vexlo_test::text(e.where().file), "f.cpp");
    EXPECT_EQ(e.where().line, 5u);
    EXPECT_EQ(vexlo_test::text(e.where().function), "fun");
  }
}

TEST(Execute, EmptyCallbackIsReportedNotACrash) {
  tavik::execution_monitor monitor;
  vexlo_test::record const r = record_of([] { tavik::unit_test::callback0<int>()(); });
  EXPECT_EQ(r.message, with_what("std::exception: ", std::bad_function_call()));
  EXPECT_THROW(monitor.execute(tavik::unit_test::callback0<int>()), tavik::execution_exception);
}

TEST(Execute, KeepsTheCallersErrno) {
  tavik::execution_monitor monitor;
  errno = EDOM;
  monitor.execute([] { return 0; });
  EXPECT_EQ(errno, EDOM);
}

}  // namespace
