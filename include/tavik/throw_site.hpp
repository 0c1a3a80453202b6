// What the monitor learnt about an exception that it converted: where it was
// thrown, and what it really was.
#ifndef TAVIK_THROW_SITE_HPP
#define TAVIK_THROW_SITE_HPP

#include <tavik/config.hpp>

#include <cstddef>

namespace tavik {

// Writes one frame of a stack as text into `out`, NUL-terminated and cut to
// `capacity`, and answers the length of the whole text (more than
// capacity - 1: it was cut). `return_address` is a return address, as a
// stack holds it; the frame is the call just before it. The text is
//   module+0xoffset[ in function][ at file:line]
// where the offset, from the module's load address, is that of the call's
// last byte (`addr2line -e module offset` finds it in a position-independent
// program or a shared library). Linux names functions from the dynamic
// symbols, and, when libdw.so.1 is installed, from the symbol tables and the
// debug information too, with the lines; Windows asks DbgHelp (which knows
// mingw-w64's debug information under Wine, and nothing of it on Windows
// itself). An address outside every module is written as the address. The
// module and offset need no heap; the rest may use it, and is left out when
// the heap refuses. Safe on several threads at once.
TAVIK_VEXLO_API std::size_t describe_frame(void const* return_address, char* out,
                                           std::size_t capacity);

}  // namespace tavik

#endif
