// Debugger support on Windows: the platform's own services, the optional
// ones looked up once while the module loads.
#include "platform.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <iterator>
#include <type_traits>

namespace tavik::debug {
namespace {

// The records the system reads, at the sizes it expects of this target.
static_assert(sizeof(void*) == 8 ? sizeof(SECURITY_ATTRIBUTES) == 24
                                 : sizeof(SECURITY_ATTRIBUTES) == 12,
              "SECURITY_ATTRIBUTES has the system's size for this target");
static_assert(sizeof(void*) == 8 ? sizeof(STARTUPINFOA) == 104 : sizeof(STARTUPINFOA) == 68,
              "STARTUPINFOA has the system's size for this target (its cb)");

// Each is null when the lookup found nothing.
struct entry_points {
  decltype(&::IsDebuggerPresent) is_debugger_present;
  decltype(&::RegOpenKeyA) reg_open_key;
  decltype(&::RegQueryValueExA) reg_query_value_ex;
  decltype(&::RegCloseKey) reg_close_key;
};

// advapi32 is imported at link time (one reference below), so the loader has
// mapped it before this module's initialisers run: the lookup finds it among
// the loaded modules and never loads a library under the loader lock.
template <typename Function>
Function look_up(char const* module_name, char const* name) {
  HMODULE module = ::GetModuleHandleA(module_name);
  if (!module) module = ::LoadLibraryA(module_name);
  if (!module) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

entry_points look_up_entry_points() {
  entry_points found{};
  found.is_debugger_present =
      look_up<decltype(found.is_debugger_present)>("kernel32", "IsDebuggerPresent");
  found.reg_open_key = look_up<decltype(found.reg_open_key)>("advapi32", "RegOpenKeyA");
  found.reg_query_value_ex =
      look_up<decltype(found.reg_query_value_ex)>("advapi32", "RegQueryValueExA");
  found.reg_close_key = look_up<decltype(found.reg_close_key)>("advapi32", "RegCloseKey");
  return found;
}

// Zero until the start-up step fills it while the module loads; only read
// afterwards.
entry_points const s_info = look_up_entry_points();

// Never called: the reference alone makes advapi32 one of the module's
// imports.
[[gnu::used]] decltype(&::RegCloseKey) const advapi32_import = &::RegCloseKey;

char const aedebug_key[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";

// The "Debugger" value into `buffer`. The key is closed whenever it was
// opened and the close entry point exists; a failing close fails the read.
// A value that is not a string is refused.
bool read_aedebug_value(unsigned char (&buffer)[command_line_capacity], std::size_t* stored_size) {
  if (!s_info.reg_open_key) return false;
  HKEY key = nullptr;
  if (s_info.reg_open_key(HKEY_LOCAL_MACHINE, aedebug_key, &key) != ERROR_SUCCESS) return false;
  DWORD size = command_line_capacity;
  DWORD type = REG_SZ;
  bool const read =
      s_info.reg_query_value_ex &&
      s_info.reg_query_value_ex(key, "Debugger", nullptr, &type, buffer, &size) == ERROR_SUCCESS;
  if (!s_info.reg_close_key || s_info.reg_close_key(key) != ERROR_SUCCESS) return false;
  if (!read || (type != REG_SZ && type != REG_EXPAND_SZ) || size > command_line_capacity) {
    return false;
  }
  *stored_size = size;
  return true;
}

// Each handle of an attach is closed on every way out.
class handle_closer {
 public:
  explicit handle_closer(HANDLE handle) : handle_(handle) {}
  handle_closer(handle_closer const&) = delete;
  handle_closer& operator=(handle_closer const&) = delete;
  ~handle_closer() { ::CloseHandle(handle_); }

 private:
  HANDLE handle_;
};

// An unnamed manual-reset event, not signalled, whose handle a process
// started with inheritance receives under the same value; null on failure.
HANDLE create_inheritable_event() {
  SECURITY_ATTRIBUTES inheritable;
  inheritable.nLength = sizeof inheritable;
  inheritable.lpSecurityDescriptor = nullptr;
  inheritable.bInheritHandle = TRUE;
  return ::CreateEventA(&inheritable, TRUE, FALSE, nullptr);
}

// Starts the command line as a process shown normally that inherits every
// inheritable handle; false when nothing was started.
bool start_process(char* command_line, PROCESS_INFORMATION* started) {
  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  return ::CreateProcessA(nullptr, command_line, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, started) != 0;
}

class windows_services final : public platform::services {
 public:
  bool debugger_attached() override {
    return s_info.is_debugger_present && s_info.is_debugger_present() != 0;
  }

  bool read_debugger_template(unsigned char (&buffer)[command_line_capacity],
                              std::size_t* stored_size) override {
    return read_aedebug_value(buffer, stored_size);
  }

  std::uint32_t current_process_id() override { return ::GetCurrentProcessId(); }

  bool start_and_wait(platform::command_line_writer& writer) override {
    HANDLE const event = create_inheritable_event();
    if (!event) return false;
    handle_closer const event_closer(event);
    char command_line[command_line_capacity];
    if (!writer.write(reinterpret_cast<std::uintptr_t>(event), command_line)) return false;
    PROCESS_INFORMATION started;
    if (!start_process(command_line, &started)) return false;
    handle_closer const thread_closer(started.hThread);
    handle_closer const process_closer(started.hProcess);
    // Watching the process as well keeps a debugger that dies before it
    // signals from blocking the caller for ever. When both are signalled
    // the event wins.
    HANDLE const watched[] = {event, started.hProcess};
    return ::WaitForMultipleObjects(static_cast<DWORD>(std::size(watched)), watched, FALSE,
                                    INFINITE) == WAIT_OBJECT_0;
  }

  void debug_break() override { ::DebugBreak(); }
};

// Constant-initialised and trivially destroyed: usable in every static
// initialiser and destructor.
windows_services native_services;
static_assert(std::is_trivially_destructible_v<windows_services>,
              "the services stay usable in the last static destructors");

}  // namespace

platform::services& platform::native() { return native_services; }

}  // namespace tavik::debug
