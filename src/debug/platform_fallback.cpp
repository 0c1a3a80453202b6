// Debugger support where the library knows no debugger interface of the
// system: no debugger is ever seen, the machine names no just-in-time
// debugger, and a break raises SIGTRAP, which a debugger takes where there
// is one and which ends the process where there is none. A port to a new
// system starts from here: its own platform_<name>.cpp, and its name in
// cmake/vexlo_platform.cmake.
#include "platform.hpp"

#include <csignal>
#include <type_traits>

namespace tavik::debug::platform {
namespace {

class fallback_services final : public services {
 public:
  bool debugger_attached() override { return false; }
  bool read_debugger_template(unsigned char (&)[command_line_capacity], std::size_t*) override {
    return false;
  }
  std::uint32_t current_process_id() override { return 0; }
  // Nothing to start without a template.
  bool start_and_wait(command_line_writer&) override { return false; }
  void debug_break() override { std::raise(SIGTRAP); }
};

// Constant-initialised and trivially destroyed, as the other platforms'.
fallback_services native_services;
static_assert(std::is_trivially_destructible_v<fallback_services>,
              "the services stay usable in the last static destructors");

}  // namespace

services& native() { return native_services; }

}  // namespace tavik::debug::platform
