// The platform services that debugger support is built on. One file per
// platform implements them (platform_posix.cpp, platform_windows.cpp); the
// logic reaches them only through a `services` table, so that tests can put
// a fake in place.
#ifndef TAVIK_SRC_DEBUG_PLATFORM_HPP
#define TAVIK_SRC_DEBUG_PLATFORM_HPP

#include <cstdint>

#if defined(_WIN32)
#  define TAVIK_WINAPI __stdcall
#else
#  define TAVIK_WINAPI
#endif

namespace tavik::debug::platform {

using module_handle = void*;
using entry_point = void (*)();
using key_handle = void*;

// The optional services, typed as the platform declares them.
using is_debugger_present_fn = int(TAVIK_WINAPI*)();
using reg_open_key_fn = long(TAVIK_WINAPI*)(key_handle parent, char const* sub_key,
                                            key_handle* result);
using reg_query_value_ex_fn = long(TAVIK_WINAPI*)(key_handle key, char const* value_name,
                                                  std::uint32_t* reserved, std::uint32_t* type,
                                                  unsigned char* data, std::uint32_t* size);
using reg_close_key_fn = long(TAVIK_WINAPI*)(key_handle key);

struct services {
  // A module already loaded in the process, or null.
  module_handle (*find_module)(char const* name);
  // Loads a module; null when it cannot be loaded.
  module_handle (*load_module)(char const* name);
  // An entry point of a module by its exact name, or null.
  entry_point (*find_entry_point)(module_handle module, char const* name);
  // A breakpoint in the calling thread.
  void (*debug_break)();
};

// This platform's services; constant-initialised, so usable at start-up.
services const& native();

}  // namespace tavik::debug::platform

#endif
