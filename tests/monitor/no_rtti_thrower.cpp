/*
 * Keeps the destructors, the throw and the base conversions of no_rtti_error in one translation
 * unit, so that its virtual tables are built with this file's own compile flags.
 */
#include "no_rtti_thrower.hpp"

namespace vexlo_test {

padding::~padding() = default;

no_rtti_error::no_rtti_error() : std::runtime_error("without RTTI") {
  origin_file = __FILE__;
  origin_line = 42;
  origin_function = "throw_no_rtti_error";
}

no_rtti_error::~no_rtti_error() = default;

void throw_no_rtti_error() { throw no_rtti_error(); }

std::runtime_error const* standard_part_of(no_rtti_error const& e) { return &e; }
tavik::exception const* library_part_of(no_rtti_error const& e) { return &e; }

char const* what_of(std::runtime_error const& e) { return e.what(); }

}  // namespace vexlo_test
