#include "attach.hpp"

#include "command_line.hpp"

#include <cstdint>

namespace tavik::debug {
namespace {

// The debugger finds the event's value among 32-bit numbers on its command
// line. Windows keeps handle values within 32 bits so that 32- and 64-bit
// processes can share them; a value beyond that is refused, never cut.
bool fits_command_line(std::uintptr_t value, std::uint32_t* number) {
  *number = static_cast<std::uint32_t>(value);
  return *number == value;
}

bool start_and_wait(platform::services& os, platform::event* attach_event) {
  unsigned char stored[command_line_capacity];
  std::size_t stored_size = 0;
  if (!os.read_debugger_template(stored, &stored_size)) return false;

  std::uint32_t event_value = 0;
  if (!fits_command_line(os.signal_value(*attach_event), &event_value)) return false;
  char command_line[command_line_capacity];
  if (!expand_command_line(stored, stored_size, os.current_process_id(), event_value,
                           command_line)) {
    return false;
  }
  platform::command started{};
  if (!os.start_command(command_line, attach_event, &started)) return false;
  bool const signalled = os.wait_for_attach(*attach_event, started);
  os.close_command(&started);
  return signalled;
}

}  // namespace

bool attach_debugger(platform::services& os, bool break_after_attach) {
  if (os.debugger_attached()) return false;
  platform::event attach_event{};
  if (!os.create_event(&attach_event)) return false;
  bool const attached = start_and_wait(os, &attach_event);
  os.close_event(&attach_event);
  // A debugger may signal and let go at once (a template ending in detach);
  // a break then meets no debugger and the platform ends the process.
  if (attached && break_after_attach && os.debugger_attached()) os.debug_break();
  return attached;
}

}  // namespace tavik::debug
