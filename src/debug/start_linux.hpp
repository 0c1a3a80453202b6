// The start of a just-in-time debugger's command on Linux; the protocol is
// described at the top of start_linux.cpp.
#ifndef TAVIK_SRC_DEBUG_START_LINUX_HPP
#define TAVIK_SRC_DEBUG_START_LINUX_HPP

namespace tavik::debug::platform {

// Where the started command finds the event's write end: a single digit,
// since some shells (dash among them) take no other in `>&N`.
inline constexpr int command_signal_fd = 3;

// One start of /bin/sh -c <command line> with the standard descriptors and
// an event's write end at command_signal_fd, and the wait for its signal.
// Whatever it opened or started it lets go of on every way out; the command
// runs on.
class shell_start {
 public:
  shell_start() = default;
  shell_start(shell_start const&) = delete;
  shell_start& operator=(shell_start const&) = delete;
  ~shell_start() { let_go(); }

  // True once the exec has happened; false, with nothing left open and
  // nothing left running, when it could not start. `command_line` is read
  // while the call runs, by the children.
  bool start(char* command_line);

  // The event's read end, close-on-exec, once started; else -1.
  int event() const { return event_; }

  // Blocks until the command has written a byte to the event (true), or
  // has ended, or nothing can write to the event any more (false). A
  // command's child that holds the event's write end holds no wait. A
  // cancellation point.
  bool wait_for_signal();

 private:
  void let_go();

  int event_ = -1;
  int link_ = -1;
  int middle_ = -1;
  bool adopts_ = false;
};

}  // namespace tavik::debug::platform

#endif
