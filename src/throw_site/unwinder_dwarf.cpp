// The unwinder that reads DWARF call-frame information hands each frame's
// own function with the address it returns to.
#include "stack_walk.hpp"

namespace tavik::detail {

bool const region_is_callee = false;

}  // namespace tavik::detail
