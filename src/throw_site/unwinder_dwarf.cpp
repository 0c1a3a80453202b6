// The unwinder that reads DWARF call-frame information hands each frame's
// own function with the address it returns to.
#include "return_address.hpp"
#include "stack_walk.hpp"

namespace tavik::detail {

bool const region_is_callee = false;
bool const walk_reaches_thrower = true;
std::uintptr_t const return_address_mode_bits = 0;
_Unwind_Reason_Code const walk_stop = _URC_NORMAL_STOP;

}  // namespace tavik::detail
