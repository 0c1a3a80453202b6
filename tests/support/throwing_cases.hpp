// Every kind of exception that leaves a monitored run as a record, with the
// record it makes: one table for the conversion and heap tests and the
// benchmarks. Each case keeps the type it throws, so that a benchmark can
// catch the bare throw as that type.
#ifndef VEXLO_TESTS_SUPPORT_THROWING_CASES_HPP
#define VEXLO_TESTS_SUPPORT_THROWING_CASES_HPP

#include "support/located.hpp"
#include "support/record.hpp"

#include <tavik/execution_monitor.hpp>

#include <cerrno>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

namespace vexlo_test {

// Pairs a function that makes an exception object with the record expected once that object has
// been thrown and converted. throwing_cases builds a tuple of such pairs, anew on each call, in
// which every element has its own static type. for_each_throwing_case hands the elements one by
// one to a generic visitor, and all_throwing_cases uses it to copy them into a vector whose
// elements share one type. The exception object is made only when raise runs, so whatever a maker
// sets up, such as errno, is fresh at the throw.
template <typename Thrown>
struct throwing_case {
  using thrown_type = Thrown;

  char const* name;
  // A plain function pointer, so a maker in the table cannot capture anything and its return type
  // must be exactly Thrown. That is why null_c_string spells out its return type: a bare nullptr
  // would be deduced as std::nullptr_t and not convert.
  Thrown (*make)();  // the object to throw
  // The table fills this in the order text, file, line, function, code, and short entries leave
  // out the trailing fields. tavik::exception and located take the function first, so the same
  // place is written in two orders within one case.
  record expected;

  // The operand has static type Thrown, so nothing is sliced and a handler for exactly that type
  // matches. Should make() itself throw, for instance when a string cannot be allocated, that
  // exception leaves here instead.
  [[noreturn]] void raise() const { throw make(); }
};

namespace cases {

// Expected under its nearest standard base, as "std::out_of_range: derived range", and not under
// std::logic_error, which is a base as well.
struct derived_out_of_range : std::out_of_range {
  derived_out_of_range() : std::out_of_range("derived range") {}
};

// Has no standard base more specific than std::exception, so the expected prefix is
// "std::exception: ", followed by the overridden text.
struct plain_standard : std::exception {
  char const* what() const noexcept override { return "plain text"; }
};

// A what() that answers null, expected as "(null)". Building a std::string from it directly would
// be undefined behaviour.
struct null_what : std::exception {
  char const* what() const noexcept override { return nullptr; }
};

// Long enough to be cut: "std::runtime_error: " takes 20 characters, so of these 600 the expected
// record keeps 490, which makes 510.
inline std::string long_text() { return std::string(600, 'x'); }

// Standard must be default-constructible, and the maker must throw a default-constructed object
// too, or the two texts could differ.
template <typename Standard>
std::string with_what(char const* prefix) {
  // The temporary lives to the end of the full expression, by which time its text has been copied
  // into the result.
  return std::string(prefix) + Standard().what();
}

// The expression must not be null here, so the case that throws with a null one passes the text
// "(null)" instead.
inline std::string system_error_text(char const* expression, int number) {
  return std::string("system_error produced by: ") + expression + ": " + std::strerror(number);
}

}  // namespace cases

// Expected texts that the C++ runtime decides (what() of the bad_* classes,
// strerror) are taken from it.
inline auto throwing_cases() {
  using namespace cases;
  using tavik::execution_exception;
  // Static, so that the captureless maker can name it and the thrown pointer stays valid after the
  // maker returns. Not const, so that the case throws char* rather than char const*.
  static char mutable_text[] = "mutable";
  // The cases with percent signs expect their text back verbatim, so it must never serve as a
  // format string. The std::string holding "ab", a zero byte and "cd" is expected to end at that
  // byte, as "ab".
  return std::make_tuple(
      throwing_case<char const*>{"c_string", [] { return "boom"; }, {"C string: boom"}},
      throwing_case<char*>{"mutable_c_string",
                           [] { return static_cast<char*>(mutable_text); },
                           {"C string: mutable"}},
      throwing_case<char const*>{
          "null_c_string", []() -> char const* { return nullptr; }, {"C string: (null)"}},
      throwing_case<char const*>{
          "percent_in_c_string", [] { return "100% %s %n %d"; }, {"C string: 100% %s %n %d"}},
      throwing_case<std::string>{
          "std_string", [] { return std::string("text"); }, {"std::string: text"}},
      throwing_case<std::string>{
          "std_string_with_nul", [] { return std::string("ab\0cd", 5); }, {"std::string: ab"}},
      throwing_case<std::bad_alloc>{"bad_alloc",
                                    [] { return std::bad_alloc(); },
                                    {with_what<std::bad_alloc>("std::bad_alloc: ")}},
      throwing_case<std::bad_cast>{"bad_cast",
                                   [] { return std::bad_cast(); },
                                   {with_what<std::bad_cast>("std::bad_cast: ")}},
      throwing_case<std::bad_typeid>{"bad_typeid",
                                     [] { return std::bad_typeid(); },
                                     {with_what<std::bad_typeid>("std::bad_typeid: ")}},
      throwing_case<std::bad_exception>{"bad_exception",
                                        [] { return std::bad_exception(); },
                                        {with_what<std::bad_exception>("std::bad_exception: ")}},
      throwing_case<std::domain_error>{
          "domain_error", [] { return std::domain_error("d"); }, {"std::domain_error: d"}},
      throwing_case<std::invalid_argument>{"invalid_argument",
                                           [] { return std::invalid_argument("i"); },
                                           {"std::invalid_argument: i"}},
      throwing_case<std::length_error>{
          "length_error", [] { return std::length_error("l"); }, {"std::length_error: l"}},
      throwing_case<std::out_of_range>{
          "out_of_range", [] { return std::out_of_range("o"); }, {"std::out_of_range: o"}},
      throwing_case<derived_out_of_range>{"derived_out_of_range",
                                          [] { return derived_out_of_range(); },
                                          {"std::out_of_range: derived range"}},
      throwing_case<std::range_error>{
          "range_error", [] { return std::range_error("r"); }, {"std::range_error: r"}},
      throwing_case<std::overflow_error>{
          "overflow_error", [] { return std::overflow_error("ov"); }, {"std::overflow_error: ov"}},
      throwing_case<std::underflow_error>{
          "underflow_error", [] { return std::underflow_error("u"); }, {"std::underflow_error: u"}},
      throwing_case<std::logic_error>{
          "logic_error", [] { return std::logic_error("lg"); }, {"std::logic_error: lg"}},
      throwing_case<std::runtime_error>{
          "runtime_error", [] { return std::runtime_error("rt"); }, {"std::runtime_error: rt"}},
      throwing_case<std::runtime_error>{"percent_in_what",
                                        [] { return std::runtime_error("50% %s%s%n"); },
                                        {"std::runtime_error: 50% %s%s%n"}},
      throwing_case<std::runtime_error>{"long_what_cut_at_510",
                                        [] { return std::runtime_error(long_text()); },
                                        {"std::runtime_error: " + long_text().substr(0, 490)}},
      throwing_case<std::exception>{"std_exception",
                                    [] { return std::exception(); },
                                    {with_what<std::exception>("std::exception: ")}},
      throwing_case<plain_standard>{"derived_from_std_exception",
                                    [] { return plain_standard(); },
                                    {"std::exception: plain text"}},
      throwing_case<null_what>{"null_what", [] { return null_what(); }, {"std::exception: (null)"}},
      throwing_case<located<>>{"standard_and_tavik",
                               [] {
                                 // One object with both a standard and a tavik side: the text is
                                 // expected from the first, the location from the second.
                                 return located<>({"origin_fn", "origin.cpp", 42}, "located");
                               },
                               {"std::runtime_error: located", "origin.cpp", 42, "origin_fn"}},
      throwing_case<located<>>{"standard_and_tavik_without_line",
                               [] {
                                 // Line -1 is expected as 0, with file and function kept. The -5
                                 // of tavik_exception_negative_line is instead expected wrapped to
                                 // unsigned: 4294967296 - 5 = 4294967291.
                                 return located<>({"origin_fn", "origin.cpp", -1}, "located");
                               },
                               {"std::runtime_error: located", "origin.cpp", 0, "origin_fn"}},
      throwing_case<located<std::bad_alloc>>{
          "bad_alloc_and_tavik",
          [] {
            return located<std::bad_alloc>({"alloc_fn", "alloc.cpp", 9});
          },
          {with_what<std::bad_alloc>("std::bad_alloc: "), "alloc.cpp", 9, "alloc_fn"}},
      throwing_case<tavik::exception>{"tavik_exception",
                                      [] { return tavik::exception("fn", "file.cpp", 17); },
                                      {"unknown tavik::exception", "file.cpp", 17, "fn"}},
      throwing_case<tavik::exception>{"tavik_exception_unlocated",
                                      [] { return tavik::exception(); },
                                      {"unknown tavik::exception"}},
      throwing_case<tavik::exception>{
          "tavik_exception_negative_line",
          [] { return tavik::exception(nullptr, nullptr, -5); },
          {"unknown tavik::exception", "unknown location", 4294967291u}},
      throwing_case<tavik::system_error>{"system_error",
                                         [] {
                                           // The constructor receives only the expression, and the
                                           // number reaches it through errno. Keep this directly
                                           // before the construction, since a library call in
                                           // between could change errno.
                                           errno = ENOENT;
                                           return tavik::system_error("open(\"x\")");
                                         },
                                         {system_error_text("open(\"x\")", ENOENT)}},
      throwing_case<tavik::system_error>{"system_error_null_expression",
                                         [] {
                                           errno = EACCES;
                                           return tavik::system_error(nullptr);
                                         },
                                         {system_error_text("(null)", EACCES)}},
      throwing_case<tavik::system_error>{"system_error_unknown_number",
                                         [] {
                                           // A number with no message of its own; the expected
                                           // text is whatever strerror answers for it.
                                           errno = 98765;
                                           return tavik::system_error("read");
                                         },
                                         {system_error_text("read", 98765)}},
      throwing_case<int>{"unknown_type", [] { return 3; }, {"unknown type"}},
      throwing_case<wchar_t const*>{"wide_c_string", [] { return L"wide"; }, {"unknown type"}},
      throwing_case<std::wstring>{
          "wide_string", [] { return std::wstring(L"wide"); }, {"unknown type"}},
      // Passes the monitor unchanged, its own code included.
      throwing_case<execution_exception>{
          "ready_made_record",
          [] {
            // The cast carries -7 as the code, which must come back in the record's last field.
            // Unlike tavik::exception, location takes file, line, function, the record's own
            // order.
            return execution_exception(static_cast<execution_exception::error_code>(-7),
                                       "ready-made record",
                                       execution_exception::location("store.cpp", 7, "flush"));
          },
          {"ready-made record", "store.cpp", 7, "flush", -7}});
}

// Calls `visit` with each case, keeping its type.
template <typename Visitor>
void for_each_throwing_case(Visitor&& visit) {
  // The fold visits in table order, and an exception from the visitor ends the walk. The tuple is
  // a temporary that dies with this statement, so a visitor must copy what it wants to keep.
  std::apply([&visit](auto const&... each) { (visit(each), ...); }, throwing_cases());
}

// The same table with the thrown type erased, for parameterised tests.
struct any_throwing_case {
  std::string name;
  // Calling it throws the case's object with its original type; only the type of the case is
  // hidden.
  std::function<void()> raise;
  record expected;
};

// gtest would otherwise print the case's raw bytes.
inline void PrintTo(any_throwing_case const& c, std::ostream* out) { *out << c.name; }

inline std::vector<any_throwing_case> all_throwing_cases() {
  std::vector<any_throwing_case> all;
  for_each_throwing_case([&all](auto const& c) {
    // Captures the case by value, because c refers into the tuple that is gone when
    // for_each_throwing_case returns, while raise is called later.
    all.push_back({c.name, [c] { c.raise(); }, c.expected});
  });
  return all;
}

}  // namespace vexlo_test

#endif
