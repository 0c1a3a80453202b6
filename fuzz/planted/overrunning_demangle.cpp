// A planted demangler that writes one byte past the buffer it is given
// (into the replay's guard): the fuzzers' replay fails with it.
#include <cstring>

#include "demangle/demangle.hpp"

namespace tavik::detail {

demangle_result demangle_type(char const*, char* out, std::size_t size) noexcept {
  if (size == 0) return {demangle_status::unknown, 0, false};
  out[0] = '\0';
  out[size] = '!';
  return {demangle_status::complete, 0, false};
}

demangle_result demangle_type(char const* mangled, char* out, std::size_t size,
                              demangle_space&) noexcept {
  return demangle_type(mangled, out, size);
}

}  // namespace tavik::detail
