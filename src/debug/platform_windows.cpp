// The real Windows services behind debugger support.
#include "platform.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>

namespace tavik::debug::platform {
namespace {

#if !defined(_WIN64)
static_assert(sizeof(SECURITY_ATTRIBUTES) == 12, "the 32-bit record");
static_assert(sizeof(STARTUPINFOA) == 68, "the 32-bit record");
#endif

HANDLE as_handle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }
std::intptr_t as_value(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

module_handle find_module(char const* name) { return ::GetModuleHandleA(name); }

module_handle load_module(char const* name) { return ::LoadLibraryA(name); }

entry_point find_entry_point(module_handle module, char const* name) {
  return reinterpret_cast<entry_point>(::GetProcAddress(static_cast<HMODULE>(module), name));
}

void debug_break() { ::DebugBreak(); }

bool create_event(event* created) {
  SECURITY_ATTRIBUTES inheritable;
  inheritable.nLength = sizeof inheritable;
  inheritable.lpSecurityDescriptor = nullptr;
  inheritable.bInheritHandle = TRUE;
  HANDLE const handle = ::CreateEventA(&inheritable, TRUE, FALSE, nullptr);
  if (!handle) return false;
  created->wait_end = created->signal_end = created->signal_value = as_value(handle);
  return true;
}

void close_event(event* e) {
  if (e->wait_end) ::CloseHandle(as_handle(e->wait_end));
  e->wait_end = e->signal_end = e->signal_value = 0;
}

std::uint32_t current_process_id() { return ::GetCurrentProcessId(); }

bool start_process(char* command_line, event*, process* started) {
  STARTUPINFOA startup;
  std::memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION info;
  if (!::CreateProcessA(nullptr, command_line, nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &info)) {
    return false;
  }
  started->process_handle = as_value(info.hProcess);
  started->thread_handle = as_value(info.hThread);
  return true;
}

// Watching the process as well keeps a debugger that dies before it signals
// from blocking the caller for ever. When both are signalled the event wins.
bool wait_for_attach(event const& e, process const& started) {
  HANDLE const watched[] = {as_handle(e.wait_end), as_handle(started.process_handle)};
  return ::WaitForMultipleObjects(2, watched, FALSE, INFINITE) == WAIT_OBJECT_0;
}

void close_process(process* started) {
  ::CloseHandle(as_handle(started->thread_handle));
  ::CloseHandle(as_handle(started->process_handle));
  started->process_handle = started->thread_handle = 0;
}

constexpr services native_services{
    &find_module, &load_module,        &find_entry_point, &debug_break,     &create_event,
    &close_event, &current_process_id, &start_process,    &wait_for_attach, &close_process,
};

}  // namespace

services const& native() { return native_services; }

}  // namespace tavik::debug::platform
