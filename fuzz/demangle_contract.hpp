// What the bounded demangler promises for any input, checked by its
// fuzzers without asking any other demangler: nothing written past the
// buffer, a NUL at the reported length, a cut text marked, an unknown one
// the mangled name (cut and marked if need be), and the same text, or more
// of it, with a larger buffer in a space of its own. A broken promise
// aborts, which libFuzzer and the replay report.
#ifndef VEXLO_FUZZ_DEMANGLE_CONTRACT_HPP
#define VEXLO_FUZZ_DEMANGLE_CONTRACT_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "demangle/demangle.hpp"

namespace vexlo_fuzz {

using tavik::detail::cut_mark;
using tavik::detail::demangle_result;
using tavik::detail::demangle_status;

inline void check(bool holds, char const* what, std::string const& mangled,
                  std::string const& got) {
  if (holds) return;
  std::fprintf(stderr, "demangle fuzzer: %s\nmangled: %s\ngot:     %s\n", what, mangled.c_str(),
               got.c_str());
  std::abort();
}

struct demangled {
  std::string mangled;
  demangle_status status;
  std::string text;
};

// Demangles into a buffer of `size` bytes with a guard after it, and
// checks the bounds and the NUL.
inline demangled demangle_checked(std::string const& mangled, std::size_t size,
                                  bool own_space = false) {
  // A copy of exactly the name and its NUL, so that a read past it is caught.
  std::vector<char> input(mangled.begin(), mangled.end());
  input.push_back('\0');
  constexpr std::size_t guard = 16;
  std::vector<char> out(size + guard, '\x7f');
  demangle_result result{};
  if (own_space) {
    auto const space = std::make_unique<tavik::detail::demangle_space>();
    result = tavik::detail::demangle_type(input.data(), out.data(), size, *space);
  } else {
    result = tavik::detail::demangle_type(input.data(), out.data(), size);
  }
  std::string const got(out.data(), result.length < size ? result.length : 0);
  for (std::size_t i = size; i < out.size(); ++i)
    check(out[i] == '\x7f', "written past the buffer", mangled, got);
  check(result.length < size, "length beyond the buffer", mangled, got);
  check(out[result.length] == '\0', "no NUL at the length", mangled, got);
  check(std::strlen(out.data()) == result.length, "a NUL inside the result", mangled, got);
  return {mangled, result.status, got};
}

// The first byte picks the buffer's size (1 to 256); the rest, up to its
// first NUL, is the mangled name.
inline demangled check_demangle_contract(std::uint8_t const* data, std::size_t size) {
  if (size == 0) return {"", demangle_status::unknown, ""};
  std::size_t const buffer_size = std::size_t{data[0]} + 1;
  std::string const mangled(
      reinterpret_cast<char const*>(data + 1),
      std::strlen(std::string(reinterpret_cast<char const*>(data + 1), size - 1).c_str()));
  demangled const first = demangle_checked(mangled, buffer_size);
  std::string const& got = first.text;

  // A buffer shorter than the mark holds the start of it.
  std::size_t const mark = std::min(sizeof cut_mark - 1, buffer_size - 1);
  bool const marked =
      got.size() == buffer_size - 1 && got.compare(got.size() - mark, mark, cut_mark, mark) == 0;
  std::string const kept = marked ? got.substr(0, got.size() - mark) : got;
  demangled const large = demangle_checked(mangled, 4096, true);
  switch (first.status) {
    case demangle_status::complete:
      check(large.status == demangle_status::complete && large.text == got,
            "complete, but another text with a larger buffer", mangled, got);
      break;
    case demangle_status::cut:
      check(marked, "cut without the mark", mangled, got);
      // (A larger buffer may reach what makes the name unknown: the bound
      // on work, or a text it does not make.)
      if (large.status != demangle_status::unknown)
        check(large.text.size() > kept.size() && large.text.compare(0, kept.size(), kept) == 0,
              "cut, but not the start of the text with a larger buffer", mangled, got);
      break;
    case demangle_status::unknown:
      check(large.status == demangle_status::unknown, "unknown, but read with a larger buffer",
            mangled, got);
      if (got.size() == mangled.size())
        check(got == mangled, "unknown, but not the mangled name", mangled, got);
      else
        check(marked && mangled.compare(0, kept.size(), kept) == 0,
              "unknown, but not the start of the mangled name, marked", mangled, got);
      break;
  }
  return first;
}

}  // namespace vexlo_fuzz

#endif
