// What the platform can say of a code address: the module it lies in, its
// offset there, and, where the platform knows them, the function and the
// source line. One file per platform answers (symbolize_<platform>.cpp);
// describe_frame.cpp writes the answer as text.
#ifndef TAVIK_SRC_TRACE_SYMBOLIZE_HPP
#define TAVIK_SRC_TRACE_SYMBOLIZE_HPP

#include "throw_site/return_address.hpp"

#include <cstddef>
#include <cstdint>

namespace tavik::trace {

struct frame_facts {
  void const* module_base = nullptr;  // null: no module holds the address
  std::uintptr_t offset = 0;          // the address less module_base
  char module[256] = {};              // the module's file name, without its directory
  char function[512] = {};            // demangled where it could be; empty: unknown
  char file[512] = {};                // the source file; empty: unknown
  unsigned line = 0;
};

// The call that a frame made ends just before the address it returns to,
// and may be the last instruction of its function: that is the address to
// look up, once the bits that are no part of the address are cleared.
inline void const* call_before(void const* return_address) {
  if (return_address == nullptr) return nullptr;
  std::uintptr_t const address =
      reinterpret_cast<std::uintptr_t>(return_address) & ~detail::return_address_mode_bits;
  return reinterpret_cast<void const*>(address - 1);
}

// Fills what the platform knows of the code at `address` (an address inside
// an instruction, not a return address). Needs no heap for the module and
// the offset; the function and the line may take it, and are left empty
// when it is refused. Safe on several threads at once.
//
// Code inlined there has a level for each inlined call: depth 0 is the
// innermost function, at the address's own line; each depth further out is
// the function that made the call of the level before, at that call's line;
// the last is the function the code was compiled in. Answers false for a
// depth past the last level (0 is always answered).
bool symbolize(void const* address, std::size_t depth, frame_facts& facts);

// The facts as describe_frame's text, for the call at `call`; answers the
// length of the whole text, as snprintf.
std::size_t write_facts(void const* call, frame_facts const& facts, char* out,
                        std::size_t capacity);

// The base of the module that holds `address`, or null; no heap.
void const* module_of(void const* address);

// The base of the program's own module (its executable), or null.
void const* program_module();

// Shared by the platforms (frame_facts.cpp): a symbol's name as the user
// wrote it (demangled by the C++ runtime, which takes the heap; the name as
// it is when that fails), and a text copied to fit, always NUL-terminated.
void set_function(frame_facts& facts, char const* symbol);
void copy_text(char* out, std::size_t capacity, char const* text);

}  // namespace tavik::trace

#endif
