// Classes compiled without RTTI (no_rtti_thrower.cpp is built with
// -fno-rtti): their tables of virtual operations hold no type record, so
// nothing may look for one there. The runtime still has the thrown type's.
#ifndef VEXLO_TESTS_MONITOR_NO_RTTI_THROWER_HPP
#define VEXLO_TESTS_MONITOR_NO_RTTI_THROWER_HPP

#include <tavik/execution_monitor.hpp>

#include <stdexcept>

namespace vexlo_test {

struct padding {
  virtual ~padding();
  long words[3] = {1, 2, 3};
};

// The standard part and the library's part lie behind another base.
struct no_rtti_error : padding, std::runtime_error, tavik::exception {
  no_rtti_error();
  ~no_rtti_error() override;
};

// Throws a no_rtti_error whose origin_line is 42.
[[noreturn]] void throw_no_rtti_error();

// Where a no_rtti_error's parts lie, as the compiler converts.
std::runtime_error const* standard_part_of(no_rtti_error const& e);
tavik::exception const* library_part_of(no_rtti_error const& e);

// Its what(), called here: where the undefined-behaviour sanitizer checks
// a virtual call against the type record of the object's table, a call
// from code built with RTTI would find none.
char const* what_of(std::runtime_error const& e);

}  // namespace vexlo_test

#endif
