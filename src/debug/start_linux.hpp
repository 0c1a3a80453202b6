// The start of a just-in-time debugger's command on Linux; the protocol is
// described at the top of start_linux.cpp.
#ifndef TAVIK_SRC_DEBUG_START_LINUX_HPP
#define TAVIK_SRC_DEBUG_START_LINUX_HPP

namespace tavik::debug::platform {

// Where the started command finds the event's write end: a single digit,
// since some shells (dash among them) take no other in `>&N`.
inline constexpr int command_signal_fd = 3;

// Runs /bin/sh -c `command_line` with the standard descriptors and an
// event's write end at command_signal_fd. True once the exec has happened,
// with the event's read end, close-on-exec, in `*wait_end`; false, with
// nothing left open and nothing left running, when it could not start.
// `command_line` is read while the call runs, by the children.
bool start_shell(char* command_line, int* wait_end);

}  // namespace tavik::debug::platform

#endif
