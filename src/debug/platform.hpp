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

// Writes the command line of one attach, once the platform knows the number
// under which the started command will find the event to signal.
class command_line_writer {
 public:
  // False when no command is to be started.
  virtual bool write(std::uintptr_t signal_value, char (&command_line)[command_line_capacity]) = 0;

 protected:
  command_line_writer() = default;
  command_line_writer(command_line_writer const&) = default;
  command_line_writer& operator=(command_line_writer const&) = default;
  ~command_line_writer() = default;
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

  virtual std::uint32_t current_process_id() = 0;

  // One attach, whose state the platform keeps to itself: it makes an
  // event, not signalled, that a started command can signal; has `writer`
  // write the command line with the number the command will find the
  // event under; starts the command with the event inherited (Windows: a
  // process shown normally, with every inheritable handle; Linux: /bin/sh
  // -c with the standard descriptors and the event at descriptor 3,
  // nothing else); and blocks until the event is signalled (true) or the
  // command is gone without signalling it (false). False as well, with
  // nothing started, when the event cannot be made, the writer refuses or
  // the start fails. Whatever it opened it closes on every way out, also
  // when a cancellation of the waiting thread unwinds through it; the
  // command itself runs on.
  virtual bool start_and_wait(command_line_writer& writer) = 0;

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
