// The fuzzer's contract, and the installed runtime's demangler as an
// oracle: a complete text is the runtime's, a cut one the start of it.
// Run by scripts/explore-demangler, never by the test command: a new
// runtime may spell a name anew, which says nothing of vexlo's change.
#include <cxxabi.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "demangle_contract.hpp"

namespace {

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
  using vexlo_fuzz::check;
  vexlo_fuzz::demangled const got = vexlo_fuzz::check_demangle_contract(data, size);
  std::string expected;
  // Ours may read what the oracle refuses; where both read it, alike.
  if (got.status == vexlo_fuzz::demangle_status::unknown || !oracle(got.mangled, expected))
    return 0;
  if (got.status == vexlo_fuzz::demangle_status::complete) {
    check(got.text == expected, "differs from the oracle", got.mangled, got.text);
  } else {
    std::size_t const mark = sizeof vexlo_fuzz::cut_mark - 1;
    std::string const kept =
        got.text.size() > mark ? got.text.substr(0, got.text.size() - mark) : "";
    check(expected.size() > got.text.size() && expected.compare(0, kept.size(), kept) == 0,
          "cut, but not the start of the oracle's text", got.mangled, got.text);
  }
  return 0;
}
