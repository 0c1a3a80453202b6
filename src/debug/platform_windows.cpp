// The real Windows services behind debugger support.
#include "platform.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace tavik::debug::platform {
namespace {

module_handle find_module(char const* name) { return ::GetModuleHandleA(name); }

module_handle load_module(char const* name) { return ::LoadLibraryA(name); }

entry_point find_entry_point(module_handle module, char const* name) {
  return reinterpret_cast<entry_point>(::GetProcAddress(static_cast<HMODULE>(module), name));
}

void debug_break() { ::DebugBreak(); }

constexpr services native_services{&find_module, &load_module, &find_entry_point, &debug_break};

}  // namespace

services const& native() { return native_services; }

}  // namespace tavik::debug::platform
