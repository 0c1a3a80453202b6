// What every platform's symbolizer writes into the facts the same way.
#include "trace/symbolize.hpp"

#include "trace/function_name.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>

namespace tavik::trace {

void copy_text(char* out, std::size_t capacity, char const* text) {
  if (capacity == 0) return;
  std::size_t const length = std::strlen(text);
  // Leaves a byte for the terminator: at capacity 4, "abc" fits whole and "abcd" keeps three
  // characters.
  std::size_t const kept = length < capacity ? length : capacity - 1;
  std::memcpy(out, text, kept);
  out[kept] = '\0';
}

void set_function(frame_facts& facts, char const* symbol) {
  // The demangler also reads bare type codes, so without this test a C function named "f" would
  // become "float".
  if (std::strncmp(symbol, "_Z", 2) == 0) {
    int status = 0;
    if (char* const readable = abi::__cxa_demangle(symbol, nullptr, nullptr, &status)) {
      shorten_function_name(readable, facts.function, sizeof facts.function);
      // The demangler's buffer comes from malloc and is the caller's to free; facts.function
      // already holds its own copy.
      std::free(readable);
      return;
    }
  }
  shorten_function_name(symbol, facts.function, sizeof facts.function);
}

}  // namespace tavik::trace
