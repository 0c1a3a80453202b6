// The table-based unwinder of 64-bit Windows hands each frame's function
// together with the address it returns to, in its caller.
#include "stack_walk.hpp"

namespace tavik::detail {

bool const region_is_callee = true;

}  // namespace tavik::detail
