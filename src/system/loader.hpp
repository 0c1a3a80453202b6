// What the loader says of the code of the modules. One file per system
// answers (loader_posix.cpp, loader_windows.cpp).
#ifndef TAVIK_SRC_SYSTEM_LOADER_HPP
#define TAVIK_SRC_SYSTEM_LOADER_HPP

namespace tavik::system {

// A C function of the exception runtime as the runtime's own module
// defines it: where a sanitizer intercepts the function, the address this
// module took is the interceptor's. Null where there is none or the system
// does not say. Call it while the library loads.
void const* runtime_definition(char const* name);

// Where the code of a function whose address this module took lies: where
// a call goes through a jump stub of this module (a Windows import), the
// function the stub jumps to; elsewhere the address itself.
void const* code_of(void const* function);

}  // namespace tavik::system

#endif
