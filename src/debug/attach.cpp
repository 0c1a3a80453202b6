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

// Each releases its part on every way out: a cancellation of a thread that
// waits for its debugger unwinds through here too.
class event_closer {
 public:
  event_closer(platform::services& os, platform::event* attach_event)
      : os_(os), event_(attach_event) {}
  event_closer(event_closer const&) = delete;
  event_closer& operator=(event_closer const&) = delete;
  ~event_closer() { os_.close_event(event_); }

 private:
  platform::services& os_;
  platform::event* event_;
};

class process_closer {
 public:
  process_closer(platform::services& os, platform::started_process* started)
      : os_(os), started_(started) {}
  process_closer(process_closer const&) = delete;
  process_closer& operator=(process_closer const&) = delete;
  ~process_closer() { os_.close_command(started_); }

 private:
  platform::services& os_;
  platform::started_process* started_;
};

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
  platform::started_process started{};
  if (!os.start_command(command_line, attach_event, &started)) return false;
  process_closer const closer(os, &started);
  return os.wait_for_attach(*attach_event, started);
}

}  // namespace

bool attach_through(platform::services& os, bool break_after_attach) {
  if (os.debugger_attached()) return false;
  platform::event attach_event{};
  if (!os.create_event(&attach_event)) return false;
  bool attached = false;
  {
    event_closer const closer(os, &attach_event);
    attached = start_and_wait(os, &attach_event);
  }
  // A debugger may signal and let go at once (a template ending in detach);
  // a break then meets no debugger and the platform ends the process.
  if (attached && break_after_attach && os.debugger_attached()) os.debug_break();
  return attached;
}

}  // namespace tavik::debug
