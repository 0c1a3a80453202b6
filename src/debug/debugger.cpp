// The debugger-support unit's public face.
#include <tavik/debug.hpp>

#include "attach.hpp"
#include "platform.hpp"

namespace tavik::debug {

bool under_debugger() { return platform::native().debugger_attached(); }

void debugger_break() { platform::native().debug_break(); }

bool attach_debugger(bool break_after_attach) {
  return attach_through(platform::native(), break_after_attach);
}

// Both arguments are ignored, and the result is an empty string whatever they hold.
std::string set_debugger(
    unit_test::const_string,
    unit_test::callback1<dbg_startup_info const&, unit_test::ut_detail::unused>) {
  return std::string();
}

// Like break_memory_alloc below, accepts its argument and does nothing with it, so a call has no
// effect on any platform.
void detect_memory_leaks(bool) {}

void break_memory_alloc(long) {}

}  // namespace tavik::debug
