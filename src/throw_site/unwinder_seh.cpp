// The table-based unwinder of 64-bit Windows hands each frame's function
// together with the address it returns to, in its caller.
#include "return_address.hpp"
#include "stack_walk.hpp"

namespace tavik::detail {

bool const region_is_callee = true;
bool const walk_reaches_thrower = true;
std::uintptr_t const return_address_mode_bits = 0;
_Unwind_Reason_Code const walk_stop = _URC_NORMAL_STOP;

}  // namespace tavik::detail
