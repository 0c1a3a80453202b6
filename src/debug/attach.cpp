#include "attach.hpp"

#include "command_line.hpp"

namespace tavik::debug {
namespace {

char const aedebug_key[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";

// Reads the "Debugger" value into `stored`; `*stored_size` is then the count
// of bytes the query returned. The key is closed whenever the close entry
// point exists, and a failing close fails the read.
bool read_setting(entry_points const& found, unsigned char (&stored)[command_line_capacity],
                  std::uint32_t* stored_size) {
  if (!found.reg_open_key) return false;
  platform::key_handle key = nullptr;
  if (found.reg_open_key(platform::local_machine_key(), aedebug_key, &key) !=
      platform::reg_success) {
    return false;
  }
  *stored_size = command_line_capacity;
  std::uint32_t type = platform::reg_sz;
  bool const read =
      found.reg_query_value_ex && found.reg_query_value_ex(key, "Debugger", nullptr, &type, stored,
                                                           stored_size) == platform::reg_success;
  if (!found.reg_close_key || found.reg_close_key(key) != platform::reg_success) return false;
  return read && (type == platform::reg_sz || type == platform::reg_expand_sz);
}

bool start_and_wait(entry_points const& found, platform::services const& os, platform::event* e) {
  unsigned char stored[command_line_capacity];
  std::uint32_t stored_size = 0;
  if (!read_setting(found, stored, &stored_size)) return false;

  char command_line[command_line_capacity];
  if (!expand_command_line(stored, stored_size, os.current_process_id(),
                           static_cast<std::uint32_t>(e->signal_value), command_line)) {
    return false;
  }
  platform::process started{};
  if (!os.start_process(command_line, e, &started)) return false;
  bool const signalled = os.wait_for_attach(*e, started);
  os.close_process(&started);
  return signalled;
}

}  // namespace

bool attach_debugger(entry_points const& found, platform::services const& os,
                     bool break_after_attach) {
  if (debugger_present(found)) return false;
  platform::event e{};
  if (!os.create_event(&e)) return false;
  bool const attached = start_and_wait(found, os, &e);
  os.close_event(&e);
  // A debugger may signal and let go at once (a template ending in detach);
  // a break then meets no debugger and the platform ends the process.
  if (attached && break_after_attach && debugger_present(found)) os.debug_break();
  return attached;
}

}  // namespace tavik::debug
