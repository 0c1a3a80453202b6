// ARM's own exception tables (EHABI, 32-bit ARM) hand each frame's own
// function with the address it returns to, as DWARF's do. Its walk knows no
// normal stop: any answer but _URC_NO_REASON ends it, and the walk then
// reports a failure, which the capture does not read. From inside the
// handler search it ends at the unwinder's own entry (libgcc's
// _Unwind_RaiseException has no table entry), short of the thrower: the
// capture takes no frames here. A return into Thumb code has bit 0 set.
#include "return_address.hpp"
#include "stack_walk.hpp"

namespace tavik::detail {

bool const region_is_callee = false;
bool const walk_reaches_thrower = false;
std::uintptr_t const return_address_mode_bits = 1;
_Unwind_Reason_Code const walk_stop = _URC_FAILURE;

}  // namespace tavik::detail
