// A bounded demangler for type names, as std::type_info::name() gives them
// under the Itanium C++ ABI (Linux, and mingw on Windows). The runtime's own
// demangler takes its memory from the heap; this one works in a fixed
// amount of stack and in the caller's buffer, so that a report made while
// the heap is exhausted still names the type.
#ifndef TAVIK_SRC_DEMANGLE_DEMANGLE_HPP
#define TAVIK_SRC_DEMANGLE_DEMANGLE_HPP

#include <cstddef>

namespace tavik::detail {

enum class demangle_status : unsigned char {
  // The readable name, whole.
  complete,
  // The readable name, cut to the buffer; it ends with cut_mark.
  cut,
  // A mangling this demangler does not know (or one past its bounds): the
  // mangled name itself, cut and marked like a readable one if it is too
  // long.
  unknown,
};

struct demangle_result {
  demangle_status status;
  // The characters written before the NUL.
  std::size_t length;
  // Whether the text, readable or mangled, was cut to the buffer (a name
  // that fits it exactly is whole).
  bool cut;
};

// What ends a name cut to the buffer.
inline constexpr char cut_mark[] = "...";

// Writes the readable form of `mangled` into out[0, size), always ended by
// a NUL when size > 0. Reads `mangled` no further than its NUL; allocates
// nothing; never throws. For the names that compilers write, where it
// knows the mangling, it writes what the runtime's own demangler
// (abi::__cxa_demangle) writes, byte for byte (dialect.hpp).
demangle_result demangle_type(char const* mangled, char* out, std::size_t size) noexcept;

// Room for the demangler's work, some 10 KB, for a caller that would rather
// not have it on the stack (a conversion on a thread with a small one).
struct demangle_space {
  static constexpr std::size_t size = 10752;
  alignas(8) unsigned char bytes[size];
};

// The same, working in `space`, which no other call may use meanwhile.
demangle_result demangle_type(char const* mangled, char* out, std::size_t size,
                              demangle_space& space) noexcept;

}  // namespace tavik::detail

#endif
