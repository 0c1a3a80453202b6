// Writing into memory that the loader made read-only, on Windows.
#include "search_probe.hpp"

#include <cstdint>
#include <cstring>

#include <windows.h>

namespace tavik {
namespace detail {

bool overwrite_read_only_pointer(void* place, void* value) {
  DWORD old_protection = 0;
  if (!VirtualProtect(place, sizeof value, PAGE_READWRITE, &old_protection)) return false;
  // Volatile: the compiler takes the object for constant and would drop a
  // plain store.
  *static_cast<void* volatile*>(place) = value;
  DWORD unused = 0;
  VirtualProtect(place, sizeof value, old_protection, &unused);
  return true;
}

// No sanitizer of this toolchain intercepts the runtime's throw functions
// here: the addresses the module took are the runtime's own.
void const* runtime_definition(char const*) { return nullptr; }

// A call into another DLL goes through a stub of this module, an indirect
// jump through the import table (FF 25): the function is where that entry
// points. On x86-64 the jump's operand is relative to its end, on x86 an
// absolute address.
void const* function_entry(void const* function) {
  unsigned char const* const code = static_cast<unsigned char const*>(function);
  if (!code || code[0] != 0xFF || code[1] != 0x25) return function;
  std::int32_t operand;
  std::memcpy(&operand, code + 2, sizeof operand);
#if defined(_WIN64)
  void const* const* const entry = reinterpret_cast<void const* const*>(code + 6 + operand);
#else
  void const* const* const entry =
      reinterpret_cast<void const* const*>(static_cast<std::uintptr_t>(operand));
#endif
  return *entry;
}

}  // namespace detail
}  // namespace tavik
