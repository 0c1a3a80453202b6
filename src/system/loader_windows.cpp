// The Windows loader: a call into another DLL goes through a stub of the
// calling module that jumps through its import table.
#include "system/loader.hpp"

#include <cstdint>
#include <cstring>

namespace tavik::system {

// No sanitizer of this toolchain intercepts the runtime's throw functions
// here: the addresses the module took are the runtime's own.
void const* runtime_definition(char const*) { return nullptr; }

// The stub is an indirect jump through a slot of the import table (FF 25,
// then the slot): the function is where that slot points. On x86-64 the
// operand is relative to the jump's end, on x86 an absolute address.
void const* code_of(void const* function) {
  auto const* const code = static_cast<unsigned char const*>(function);
  if (!code || code[0] != 0xFF || code[1] != 0x25) return function;
  std::int32_t operand = 0;
  std::memcpy(&operand, code + 2, sizeof operand);
  auto const slot =
      sizeof(void*) == 8
          ? reinterpret_cast<std::uintptr_t>(code + 6) + static_cast<std::uintptr_t>(operand)
          : static_cast<std::uintptr_t>(static_cast<std::uint32_t>(operand));
  void const* target = nullptr;
  std::memcpy(&target, reinterpret_cast<void const*>(slot), sizeof target);
  return target;
}

}  // namespace tavik::system
