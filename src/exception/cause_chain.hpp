// The exceptions nested in a thrown one (std::throw_with_nested), read
// without the heap into storage of the library's own: each level's real
// type and its text, copied, so that they outlive the exception objects,
// and the place a level carries (its tavik::exception part).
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
    // Where its tavik::exception part says it was thrown (TAVIK_THROW's
    // place): the thrower's own texts, as a record's location keeps them.
    // Both null, and the line 0, for a level without such a part.
    char const* file;
    char const* function;
    unsigned int line;
  };

  level levels[max_levels];
  std::size_t count;
  // There were more than max_levels levels: the outermost ones are kept
  // and the last kept is the innermost, the root; those between are not.
  bool cut;
};

// Reads the levels nested in `outer`, outermost first, demangling in
// `space`. Allocates nothing, rethrows nothing and never throws; a kept
// level's what() is called. A chain that loops back on itself is read so
// far and no further: the level reached then counts as its root.
void read_cause_chain(thrown_object outer, cause_chain& chain, demangle_space& space) noexcept;

// The type a TAVIK_THROW was given, where `name` (demangled, `length`
// characters) names the class that it throws in its place; `name` itself
// otherwise. Answers the new length; the text is moved in place.
std::size_t drop_located_wrapper(char* name, std::size_t length) noexcept;

}  // namespace tavik::detail

#endif
