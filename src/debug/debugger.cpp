// The debugger-support unit's public face and its one piece of state.
#include <tavik/debug.hpp>

#include "entry_points.hpp"
#include "platform.hpp"

namespace tavik::debug {
namespace {

// Filled while the module loads, only read afterwards.
entry_points const s_info = resolve_entry_points(platform::native());

}  // namespace

bool under_debugger() { return debugger_present(s_info); }

void debugger_break() { platform::native().debug_break(); }

}  // namespace tavik::debug
