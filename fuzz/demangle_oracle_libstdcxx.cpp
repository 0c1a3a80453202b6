/*
 * Demangles with the __cxa_demangle linked into the program.
 */
#include <cxxabi.h>

#include <cstdlib>

#include "demangle_oracle.hpp"

namespace vexlo_fuzz {

bool runtime_demangle(std::string const& mangled, std::string& text) {
  int status = 0;
  // Given no buffer, it mallocs the result, hence the free below.
  char* const result = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status != 0 || !result) return false;
  text = result;
  std::free(result);
  return true;
}

}  // namespace vexlo_fuzz
