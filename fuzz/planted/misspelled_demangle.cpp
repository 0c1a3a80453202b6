// A planted demangler that keeps every promise but spells every name as no
// runtime does: the fuzzers' replay passes with it (a spelling is not
// theirs to check).
#include <cstring>

#include "demangle/demangle.hpp"

namespace tavik::detail {

demangle_result demangle_type(char const*, char* out, std::size_t size) noexcept {
  static constexpr char spelling[] = "planted::misspelling";
  if (size == 0) return {demangle_status::unknown, 0, false};
  std::size_t const length = sizeof spelling - 1;
  if (length < size) {
    std::memcpy(out, spelling, length + 1);
    return {demangle_status::complete, length, false};
  }
  // Cut as the real one cuts: the mark over the last characters.
  std::size_t const mark = sizeof cut_mark - 1;
  std::size_t const at = size - 1 >= mark ? size - 1 - mark : 0;
  std::memcpy(out, spelling, at);
  std::memcpy(out + at, cut_mark, size - 1 - at);
  out[size - 1] = '\0';
  return {demangle_status::cut, size - 1, true};
}

demangle_result demangle_type(char const* mangled, char* out, std::size_t size,
                              demangle_space&) noexcept {
  return demangle_type(mangled, out, size);
}

}  // namespace tavik::detail
