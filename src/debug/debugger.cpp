// The debugger-support unit's public face and its one piece of state.
#include <tavik/debug.hpp>

#include "attach.hpp"
#include "entry_points.hpp"
#include "platform.hpp"

namespace tavik::debug {
namespace {

// Filled while the module loads, only read afterwards.
entry_points const s_info = resolve_entry_points(platform::native());

}  // namespace

bool under_debugger() { return debugger_present(s_info); }

void debugger_break() { platform::native().debug_break(); }

bool attach_debugger(bool break_after_attach) {
  return attach_debugger(s_info, platform::native(), break_after_attach);
}

std::string set_debugger(
    unit_test::const_string,
    unit_test::callback1<dbg_startup_info const&, unit_test::ut_detail::unused>) {
  return std::string();
}

void detect_memory_leaks(bool) {}

void break_memory_alloc(long) {}

}  // namespace tavik::debug
