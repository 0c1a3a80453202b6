// The just-in-time attach, run against any platform's services.
#ifndef TAVIK_SRC_DEBUG_ATTACH_HPP
#define TAVIK_SRC_DEBUG_ATTACH_HPP

#include "platform.hpp"

namespace tavik::debug {

// attach_debugger through the given platform's services: starts the
// machine's just-in-time debugger and waits until it has attached. True only when the debugger
// signalled; false when a debugger was already attached, on any failure before the start, and when
// the started command went away without signalling. Everything it opens it closes.
bool attach_through(platform::services& os, bool break_after_attach);

}  // namespace tavik::debug

#endif
