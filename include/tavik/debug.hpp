// Debugger utilities for the program that links the library.
#ifndef TAVIK_DEBUG_HPP
#define TAVIK_DEBUG_HPP

#include <tavik/config.hpp>

namespace tavik {
namespace debug {

// True when a debugger is attached to this process right now; asked afresh
// on every call. Never throws.
TAVIK_VEXLO_API bool under_debugger();

// Raises a breakpoint in the calling thread; with a debugger attached it
// returns once the debugger lets the process go on.
TAVIK_VEXLO_API void debugger_break();

}  // namespace debug
}  // namespace tavik

#endif
