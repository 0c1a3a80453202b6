// Arbitrary bytes through the bounded demangler, for crashes, sanitizer
// reports and broken promises (demangle_contract.hpp). The spellings are
// the golden table's to check (tests/demangle/), and the installed
// runtime's demangler is asked only by demangle_explore_fuzzer.cpp.
#include <cstddef>
#include <cstdint>

#include "demangle_contract.hpp"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  vexlo_fuzz::check_demangle_contract(data, size);
  return 0;
}
