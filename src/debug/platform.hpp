// The platform services that debugger support is built on. One file per
// platform implements them (platform_posix.cpp, platform_windows.cpp); the
// logic reaches them only through a `services` table, so that tests can put
// a fake in place.
#ifndef TAVIK_SRC_DEBUG_PLATFORM_HPP
#define TAVIK_SRC_DEBUG_PLATFORM_HPP

#include <cstdint>

#if defined(_WIN32)
#  define TAVIK_WINAPI __stdcall
#else
#  define TAVIK_WINAPI
#endif

namespace tavik::debug::platform {

using module_handle = void*;
using entry_point = void (*)();
using key_handle = void*;

// The optional services, typed as the platform declares them.
using is_debugger_present_fn = int(TAVIK_WINAPI*)();
using reg_open_key_fn = long(TAVIK_WINAPI*)(key_handle parent, char const* sub_key,
                                            key_handle* result);
using reg_query_value_ex_fn = long(TAVIK_WINAPI*)(key_handle key, char const* value_name,
                                                  std::uint32_t* reserved, std::uint32_t* type,
                                                  unsigned char* data, std::uint32_t* size);
using reg_close_key_fn = long(TAVIK_WINAPI*)(key_handle key);

// HKEY_LOCAL_MACHINE, a predefined key whose handle is a fixed number.
inline key_handle local_machine_key() {
  return reinterpret_cast<key_handle>(static_cast<std::intptr_t>(std::int32_t{-2147483646}));
}

// Registry status codes and value types as the registry defines them.
inline constexpr long reg_success = 0;
inline constexpr long reg_file_not_found = 2;
inline constexpr long reg_invalid_handle = 6;
inline constexpr long reg_more_data = 234;
inline constexpr std::uint32_t reg_sz = 1;
inline constexpr std::uint32_t reg_expand_sz = 2;

// The event a started debugger signals once it has attached. On Windows both
// ends are the one event handle; on POSIX they are a pipe's read and write
// ends. `signal_value` is the number the started command finds on its command
// line for the signal end: on Windows the handle's own value, which the
// command inherits unchanged; on POSIX the low descriptor that the start puts
// the write end at in the command.
struct event {
  std::intptr_t wait_end;
  std::intptr_t signal_end;
  std::intptr_t signal_value;
};

// What the start of a command left to release: on Windows the handles of its
// process and first thread; on POSIX nothing (the command is not our child).
struct process {
  std::intptr_t process_handle;
  std::intptr_t thread_handle;
};

struct services {
  // A module already loaded in the process, or null.
  module_handle (*find_module)(char const* name);
  // Loads a module; null when it cannot be loaded.
  module_handle (*load_module)(char const* name);
  // An entry point of a module by its exact name, or null.
  entry_point (*find_entry_point)(module_handle module, char const* name);
  // A breakpoint in the calling thread.
  void (*debug_break)();

  // An unnamed manual-reset event, not signalled, whose signal end a started
  // command inherits. False when it cannot be made.
  bool (*create_event)(event* created);
  // Releases whatever is still open of the event.
  void (*close_event)(event* e);
  std::uint32_t (*current_process_id)();
  // Starts the command line (Windows: as a process, shown normally, with
  // every inheritable handle; POSIX: through /bin/sh -c, with the standard
  // descriptors and the event's signal end at `signal_value`, nothing else).
  // The command line buffer may be written to. False when nothing was
  // started.
  bool (*start_process)(char* command_line, event* e, process* started);
  // Blocks until the event is signalled (true) or the started command is gone
  // without signalling it (false).
  bool (*wait_for_attach)(event const& e, process const& started);
  void (*close_process)(process* started);
};

// This platform's services; constant-initialised, so usable at start-up.
services const& native();

}  // namespace tavik::debug::platform

#endif
