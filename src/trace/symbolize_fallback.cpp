// Any other system: nothing beyond the standard library is known, so a frame
// is shown by its address alone.
#include "trace/symbolize.hpp"

namespace tavik::trace {

void const* module_of(void const*) { return nullptr; }

void const* program_module() { return nullptr; }

bool symbolize(void const*, std::size_t depth, frame_facts&) { return depth == 0; }

}  // namespace tavik::trace
