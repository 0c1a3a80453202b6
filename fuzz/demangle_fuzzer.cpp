// Arbitrary bytes through the bounded demangler. The first byte picks the
// buffer's size (1 to 256); the rest, up to its first NUL, is the mangled
// name. Checks: nothing is written past the buffer, the result ends with a
// NUL at its length, and against the runtime's demangler as the oracle: a
// complete result is the oracle's text, a cut one the start of it, and an
// unknown one the mangled name.
#include "demangle/demangle.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tavik::detail::cut_mark;
using tavik::detail::demangle_status;

void check(bool holds, char const* what, std::string const& mangled, std::string const& got) {
  if (holds) return;
  std::fprintf(stderr, "demangle fuzzer: %s\nmangled: %s\ngot:     %s\n", what, mangled.c_str(),
               got.c_str());
  std::abort();
}

// The oracle's text, or nothing when it does not read the name.
bool oracle(std::string const& mangled, std::string& text) {
  int status = 0;
  char* const result = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status != 0 || !result) return false;
  text = result;
  std::free(result);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t const buffer_size = std::size_t{data[0]} + 1;
  // A copy of exactly the name and its NUL, so that a read past it is caught.
  std::string const mangled(
      reinterpret_cast<char const*>(data + 1),
      std::strlen(std::string(reinterpret_cast<char const*>(data + 1), size - 1).c_str()));
  std::vector<char> input(mangled.begin(), mangled.end());
  input.push_back('\0');

  constexpr std::size_t guard = 16;
  std::vector<char> out(buffer_size + guard, '\x7f');
  auto const result = tavik::detail::demangle_type(input.data(), out.data(), buffer_size);
  std::string const got(out.data(), result.length < buffer_size ? result.length : 0);
  for (std::size_t i = buffer_size; i < out.size(); ++i)
    check(out[i] == '\x7f', "written past the buffer", mangled, got);
  check(result.length < buffer_size, "length beyond the buffer", mangled, got);
  check(out[result.length] == '\0', "no NUL at the length", mangled, got);
  check(std::strlen(out.data()) == result.length, "a NUL inside the result", mangled, got);

  // A buffer shorter than the mark holds the start of it.
  std::size_t const mark = std::min(sizeof cut_mark - 1, buffer_size - 1);
  bool const marked =
      got.size() == buffer_size - 1 && got.compare(got.size() - mark, mark, cut_mark, mark) == 0;
  std::string const kept = marked ? got.substr(0, got.size() - mark) : got;
  std::string expected;
  switch (result.status) {
    case demangle_status::complete:
      // Ours may read what the oracle refuses; where both read it, alike.
      if (oracle(mangled, expected))
        check(got == expected, "differs from the oracle", mangled, got);
      break;
    case demangle_status::cut:
      check(marked, "cut without the mark", mangled, got);
      if (oracle(mangled, expected))
        check(expected.size() > got.size() && expected.compare(0, kept.size(), kept) == 0,
              "cut, but not the start of the oracle's text", mangled, got);
      break;
    case demangle_status::unknown:
      if (got.size() == mangled.size())
        check(got == mangled, "unknown, but not the mangled name", mangled, got);
      else
        check(marked && mangled.compare(0, kept.size(), kept) == 0,
              "unknown, but not the start of the mangled name, marked", mangled, got);
      break;
  }
  return 0;
}
