// The exceptions nested in a thrown one (std::throw_with_nested), read
// without the heap into storage of the library's own: each level's real
// type and its text, copied, so that they outlive the exception objects.
#ifndef TAVIK_SRC_EXCEPTION_CAUSE_CHAIN_HPP
#define TAVIK_SRC_EXCEPTION_CAUSE_CHAIN_HPP

#include "demangle/demangle.hpp"
#include "exception_abi.hpp"

#include <cstddef>

namespace tavik::detail {

struct cause_chain {
  static constexpr std::size_t max_levels = 8;
  // Room for each text, its NUL included.
  static constexpr std::size_t type_size = 256;
  static constexpr std::size_t text_size = 256;

  struct level {
    // Demangled, or the mangled name where the demangler does not know it
    // (demangle.hpp); empty where the runtime names no type.
    char type[type_size];
    std::size_t type_length;
    bool type_cut;  // ends with the demangler's cut mark
    // The what() of its std::exception part, the characters of a C string
    // or of a std::string (up to its first NUL), "(null)" for a null text.
    // A level of any other kind has none.
    bool has_text;
    char text[text_size];
    std::size_t text_length;
    bool text_cut;  // the text went on past text_size - 1 characters
  };

  level levels[max_levels];
  std::size_t count;
  bool cut;  // there were more than max_levels levels
};

// Reads the levels nested in `outer`, outermost first, demangling in
// `space`. Allocates nothing, rethrows nothing and never throws; a level's
// what() is called.
void read_cause_chain(thrown_object outer, cause_chain& chain, demangle_space& space) noexcept;

}  // namespace tavik::detail

#endif
