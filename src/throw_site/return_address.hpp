// What a return address holds besides the code's address, by the
// unwinder's flavour (unwinder_*.cpp): 32-bit ARM marks a return into
// Thumb code with bit 0, which the unwinder clears in the frames it hands
// but a caller's own return address still carries.
#ifndef TAVIK_SRC_THROW_SITE_RETURN_ADDRESS_HPP
#define TAVIK_SRC_THROW_SITE_RETURN_ADDRESS_HPP

#include <cstdint>

namespace tavik::detail {

extern std::uintptr_t const return_address_mode_bits;

}  // namespace tavik::detail

#endif
