// The call that a return address of the tests' own code follows, worked
// out apart from the library: the call ends just before the address it
// returns to, and Thumb code (32-bit ARM) marks that address with bit 0,
// which is no part of it.
#ifndef VEXLO_TESTS_SUPPORT_CALL_SITE_HPP
#define VEXLO_TESTS_SUPPORT_CALL_SITE_HPP

#include <cstdint>

namespace vexlo_test {

#if defined(__thumb__)
constexpr std::uintptr_t return_mode_bits = 1;
#else
constexpr std::uintptr_t return_mode_bits = 0;
#endif

inline void const* call_of(void const* return_address) {
  return reinterpret_cast<void const*>(
      (reinterpret_cast<std::uintptr_t>(return_address) & ~return_mode_bits) - 1);
}

}  // namespace vexlo_test

#endif
