/*
 * Demangles through a function looked up at run time: the first call loads it, and later calls
 * reuse the stored pointer.
 */
#include <dlfcn.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "demangle_oracle.hpp"

namespace vexlo_fuzz {

namespace {

using demangler = char* (*)(char const*, char*, std::size_t*, int*);

// libc++abi's own, apart from the libstdc++ that the program runs on.
demangler libcxxabi() {
  static demangler const loaded = [] {
    // RTLD_LOCAL keeps this library's symbols from resolving references in libraries loaded later.
    void* const library = dlopen("libc++abi.so.1", RTLD_NOW | RTLD_LOCAL);
    void* const symbol = library ? dlsym(library, "__cxa_demangle") : nullptr;
    if (!symbol) {
      std::fprintf(stderr, "cannot load libc++abi's demangler: %s\n", dlerror());
      // Returning false would read as a refused name, so a failed load ends the process.
      std::abort();
    }
    return reinterpret_cast<demangler>(symbol);
  }();
  return loaded;
}

}  // namespace

bool runtime_demangle(std::string const& mangled, std::string& text) {
  int status = 0;
  char* const result = libcxxabi()(mangled.c_str(), nullptr, nullptr, &status);
  if (status != 0 || !result) return false;
  text = result;
  std::free(result);
  return true;
}

}  // namespace vexlo_fuzz
