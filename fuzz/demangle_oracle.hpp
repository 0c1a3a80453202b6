// A runtime's own demangler, for the explore fuzzer: GCC's as linked
// (demangle_oracle_libstdcxx.cpp), or LLVM's loaded beside it
// (demangle_oracle_libcxxabi.cpp), since libFuzzer is built on libstdc++.
#ifndef VEXLO_FUZZ_DEMANGLE_ORACLE_HPP
#define VEXLO_FUZZ_DEMANGLE_ORACLE_HPP

#include <string>

namespace vexlo_fuzz {

// The runtime's text for `mangled`, or false where it refuses the name.
bool runtime_demangle(std::string const& mangled, std::string& text);

}  // namespace vexlo_fuzz

#endif
