// What debugger support needs from the platform, named by what the logic
// asks. One file per platform answers natively: platform_linux.cpp (with
// start_linux.cpp), platform_windows.cpp, and platform_fallback.cpp for any
// other system; cmake/vexlo_platform.cmake says which one a build
// compiles. Tests derive fakes from `services`.
#ifndef TAVIK_SRC_DEBUG_PLATFORM_HPP
#define TAVIK_SRC_DEBUG_PLATFORM_HPP

#include <cstddef>
#include <cstdint>

namespace tavik::debug {

// The capacity of the template buffer that a platform fills and of the
// command-line buffer that it starts, the terminating NUL included.
inline constexpr std::size_t command_line_capacity = 200;

}  // namespace tavik::debug

namespace tavik::debug::platform {

// The event a started debugger signals once it has attached, as the platform
// keeps it: on Windows its handle, which the command inherits; on Linux the
// read end of the pipe that the start makes (-1 until then), whose write end
// only the command holds. Only the platform looks inside.
struct event {
  std::intptr_t value;
};

// A started process, as the platform keeps it until it is released: on
// Windows the handles of its process and first thread; Linux keeps nothing
// (the command is not its child).
struct started_process {
  std::intptr_t process_handle;
  std::intptr_t thread_handle;
};

class services {
 public:
  // Asked afresh on every call.
  virtual bool debugger_attached() = 0;

  // The machine's just-in-time template: its bytes into `buffer` and their
  // count into `*stored_size`, which never exceeds the buffer. False when
  // the machine names none, or names one that does not fit the buffer.
  virtual bool read_debugger_template(unsigned char (&buffer)[command_line_capacity],
                                      std::size_t* stored_size) = 0;

  // An unnamed manual-reset event, not signalled, that a started command
  // inherits. False when it cannot be made.
  virtual bool create_event(event* created) = 0;
  // The number that the started command finds on its command line for the
  // event's signal end: on Windows the inherited handle's own value; on
  // POSIX the low descriptor that the start puts the write end at. It may
  // not fit the command line's 32 bits; the caller checks.
  virtual std::uintptr_t signal_value(event const& attach_event) = 0;
  // Releases whatever is still open of the event.
  virtual void close_event(event* attach_event) = 0;

  virtual std::uint32_t current_process_id() = 0;

  // Starts the command line, which may be written to, letting it inherit the
  // event's signal end under `signal_value` (Windows: as a process shown
  // normally, with every inheritable handle; POSIX: through /bin/sh -c, with
  // the standard descriptors and the event, nothing else). False when
  // nothing was started.
  virtual bool start_command(char* command_line, event* attach_event, started_process* started) = 0;
  // Blocks until the event is signalled (true) or the started command is
  // gone without signalling it (false).
  virtual bool wait_for_attach(event const& attach_event, started_process const& started) = 0;
  // Releases what the start left open; the command itself runs on.
  virtual void close_command(started_process* started) = 0;

  // A breakpoint in the calling thread.
  virtual void debug_break() = 0;

 protected:
  // Never deleted through this interface; the native one, trivially
  // destroyed, stays usable in the last static destructors too.
  services() = default;
  services(services const&) = default;
  services& operator=(services const&) = default;
  ~services() = default;
};

// This platform's services; usable from the first static initialiser on.
services& native();

}  // namespace tavik::debug::platform

#endif
