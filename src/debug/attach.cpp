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

// The machine's template, expanded with this process's id and the event's
// number. The platform asks for it once its event exists, so that a
// template is read only when there is an event to hand on.
class template_expansion final : public platform::command_line_writer {
 public:
  explicit template_expansion(platform::services& os) : os_(os) {}

  bool write(std::uintptr_t signal_value, char (&command_line)[command_line_capacity]) override {
    unsigned char stored[command_line_capacity];
    std::size_t stored_size = 0;
    if (!os_.read_debugger_template(stored, &stored_size)) return false;
    std::uint32_t event_number = 0;
    if (!fits_command_line(signal_value, &event_number)) return false;
    return expand_command_line(stored, stored_size, os_.current_process_id(), event_number,
                               command_line);
  }

 private:
  platform::services& os_;
};

}  // namespace

bool attach_through(platform::services& os, bool break_after_attach) {
  if (os.debugger_attached()) return false;
  template_expansion expansion(os);
  bool const attached = os.start_and_wait(expansion);
  // A debugger may signal and let go at once (a template ending in detach);
  // a break then meets no debugger and the platform ends the process.
  if (attached && break_after_attach && os.debugger_attached()) os.debug_break();
  return attached;
}

}  // namespace tavik::debug
