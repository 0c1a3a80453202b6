// The loader of a POSIX system, asked through <dlfcn.h>. A call into
// another module goes straight to the function's own address.
#include "system/loader.hpp"

#include <dlfcn.h>

namespace tavik::system {

void const* code_of(void const* function) { return function; }

// The runtime's module is the one with its personality routine, which no
// sanitizer intercepts.
extern "C" void __gxx_personality_v0();

void const* runtime_definition(char const* name) {
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(&__gxx_personality_v0), &info) || !info.dli_fname)
    return nullptr;
  void* const runtime = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (!runtime) return nullptr;
  void const* const function = dlsym(runtime, name);
  dlclose(runtime);
  return function;
}

}  // namespace tavik::system
