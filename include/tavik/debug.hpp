// Debugger utilities for the program that links the library.
#ifndef TAVIK_DEBUG_HPP
#define TAVIK_DEBUG_HPP

#include <tavik/config.hpp>
#include <tavik/unit_test/basic_cstring.hpp>
#include <tavik/unit_test/callback.hpp>

#include <string>

namespace tavik {
namespace debug {

// True when a debugger is attached to this process right now; asked afresh
// on every call. Never throws.
TAVIK_VEXLO_API bool under_debugger();

// Raises a breakpoint in the calling thread; with a debugger attached it
// returns once the debugger lets the process go on.
TAVIK_VEXLO_API void debugger_break();

// Starts the machine's just-in-time debugger (Windows: the AeDebug
// "Debugger" value; Linux: TAVIK_JIT_DEBUGGER) with this process's id and an
// event to signal, and blocks until the debugger has signalled. True only
// then; with `break_after_attach` the call then also breaks into it. False,
// with nothing started, when a debugger is already attached, when the setting
// is missing or unsafe to expand, or when the command cannot be started;
// false as well when the started command ends without signalling. Never
// throws.
TAVIK_VEXLO_API bool attach_debugger(bool break_after_attach);

// What a debugger starter would be handed about the attach it is to make.
// Nothing in the library creates or reads one.
struct dbg_startup_info {
  unsigned long process_id;              // the process to attach to
  unsigned long event_value;             // the handle value to signal once attached
  bool break_after_attach;               // whether the process breaks right after
  unit_test::const_string command_line;  // the command that was started
};

// Takes an identifier and a starter and uses neither: the starter is never
// called or kept. Answers an empty string. Never throws.
TAVIK_VEXLO_API std::string set_debugger(
    unit_test::const_string debugger_id,
    unit_test::callback1<dbg_startup_info const&, unit_test::ut_detail::unused> starter);

// Accepted for callers that ask for them; they do nothing.
TAVIK_VEXLO_API void detect_memory_leaks(bool on_off);
TAVIK_VEXLO_API void break_memory_alloc(long allocation_number);

}  // namespace debug
}  // namespace tavik

#endif
