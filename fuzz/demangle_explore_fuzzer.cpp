// The fuzzer's contract, and a runtime's demangler as an oracle: a
// complete text is the runtime's, a cut one the start of it. Built for
// scripts/explore-demangler, never run by the test command: a new runtime
// may spell a name anew, which says nothing of a change in vexlo. With
// VEXLO_EXPLORE_DIFFERENCES naming a file, a difference is written there
// (mangled, ours, the runtime's, one a line) and the run goes on, so that
// one run shows many; without it, the first one stops the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "demangle_contract.hpp"
#include "demangle_oracle.hpp"

namespace {

void differs(vexlo_fuzz::demangled const& got, std::string const& expected, char const* what) {
  static char const* const path = std::getenv("VEXLO_EXPLORE_DIFFERENCES");
  if (!path) vexlo_fuzz::check(false, what, got.mangled, got.text);
  if (std::FILE* const out = std::fopen(path, "a")) {
    std::fprintf(out, "%s\t%s\t%s\n", got.mangled.c_str(), got.text.c_str(), expected.c_str());
    std::fclose(out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  vexlo_fuzz::demangled const got = vexlo_fuzz::check_demangle_contract(data, size);
  std::string expected;
  // Ours may read what the oracle refuses; where both read it, alike.
  if (got.status == vexlo_fuzz::demangle_status::unknown ||
      !vexlo_fuzz::runtime_demangle(got.mangled, expected))
    return 0;
  if (got.status == vexlo_fuzz::demangle_status::complete) {
    if (got.text != expected) differs(got, expected, "differs from the oracle");
    return 0;
  }
  std::size_t const mark = sizeof vexlo_fuzz::cut_mark - 1;
  std::string const kept = got.text.size() > mark ? got.text.substr(0, got.text.size() - mark) : "";
  if (expected.size() <= got.text.size() || expected.compare(0, kept.size(), kept) != 0)
    differs(got, expected, "cut, but not the start of the oracle's text");
  return 0;
}
