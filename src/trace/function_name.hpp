// A function's name as a frame shows it: a demangled C++ name of a few
// hundred characters (templates over containers, lambdas in templates) says
// little cut anywhere, so a long one is made short where it says least.
#ifndef TAVIK_SRC_TRACE_FUNCTION_NAME_HPP
#define TAVIK_SRC_TRACE_FUNCTION_NAME_HPP

#include <cstddef>

namespace tavik::trace {

// The longest name a frame shows.
constexpr std::size_t function_name_limit = 255;

// Writes `name` into `out` (NUL-terminated, cut to `capacity`) and answers
// the length written. A name longer than function_name_limit loses, until
// it fits: first its parameters, as "(...)"; then the arguments of its
// outermost templates, as "<...>"; then its leading qualifiers, cut after
// a "::" and marked "...". A name cut short before (with a bracket left
// open) is read as far as it goes. No heap.
std::size_t shorten_function_name(char const* name, char* out, std::size_t capacity);

}  // namespace tavik::trace

#endif
