// The optional platform entry points, looked up by name once at start-up.
#ifndef TAVIK_SRC_DEBUG_ENTRY_POINTS_HPP
#define TAVIK_SRC_DEBUG_ENTRY_POINTS_HPP

#include "platform.hpp"

namespace tavik::debug {

// Each field is null when its lookup found nothing.
struct entry_points {
  platform::is_debugger_present_fn is_debugger_present;
  platform::reg_open_key_fn reg_open_key;
  platform::reg_query_value_ex_fn reg_query_value_ex;
  platform::reg_close_key_fn reg_close_key;
};

// The start-up lookup: each entry point in its module, finding the module
// among the loaded ones first and loading it otherwise. Never fails.
entry_points resolve_entry_points(platform::services const& os);

// True when the platform says a debugger is attached; false without the
// entry point.
bool debugger_present(entry_points const& found);

}  // namespace tavik::debug

#endif
