#include "break_at_throw.hpp"

#include "pending_search.hpp"
#include "stack_walk.hpp"

#include "debug/trap.hpp"
#include "demangle/demangle.hpp"
#include "exception/exception_abi.hpp"
#include "system/spin_lock.hpp"
#include "trace/symbolize.hpp"

#include <tavik/debug.hpp>

#include <unwind.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <utility>

namespace tavik::detail {
namespace {

// The rethrown exceptions that a break stopped for, the latest few. Each
// is kept alive here, so an object found here is that very exception,
// never a later one at the same address.
struct stopped_exceptions {
  system::spin_lock lock;
  std::exception_ptr kept[4];
  std::size_t next = 0;
};

stopped_exceptions& stopped() {
  static stopped_exceptions exceptions;
  return exceptions;
}

bool stopped_for(std::type_info const& thrown, void* object) {
  if (!object) return false;
  stopped_exceptions& s = stopped();
  std::lock_guard<system::spin_lock> const hold(s.lock);
  for (std::exception_ptr const& kept : s.kept) {
    thrown_object const seen = thrown_object_of(kept);
    if (seen.object == object && seen.type && *seen.type == thrown) return true;
  }
  return false;
}

// A function of the standard library's, by its demangled name, which may
// start with a return type: the helpers of std::throw_with_nested, and
// whatever the program called that threw for it.
bool standard_library_function(char const* function) {
  std::size_t const name_end = std::strcspn(function, "<(");
  char const* name = function;
  for (char const* c = function; c != function + name_end; ++c)
    if (*c == ' ') name = c + 1;
  for (char const* prefix : {"std::", "__gnu_cxx::", "__cxxabiv1::"})
    if (std::strncmp(name, prefix, std::strlen(prefix)) == 0) return true;
  return false;
}

// How many frames a debugger shows up from the stop (frame 0, the stop's
// own function) to the thrower: every call inlined into a frame is a frame
// of its own there, as the debug information tells them to both. The
// thrower is the first function above the throw that is not the standard
// library's. False where no throw function was found.
bool frames_up_to_thrower(walk const& w, std::size_t* ups) {
  if (w.first == walk_limit || w.first >= w.count) return false;
  // Where the unwinder names each frame's callee, the first address taken
  // already lies in the stop's caller.
  std::size_t count = 1;
  std::size_t const caller = region_is_callee ? 0 : 1;
  trace::frame_facts facts;
  for (std::size_t i = caller; i < w.first; ++i) {
    void const* const call = trace::call_before(w.frames[i]);
    for (std::size_t depth = 0; trace::symbolize(call, depth, facts); ++depth) {
      facts = trace::frame_facts();
      ++count;
    }
  }
  std::size_t const thrower = count;
  for (std::size_t i = w.first; i < w.count; ++i) {
    void const* const call = trace::call_before(w.frames[i]);
    for (std::size_t depth = 0; trace::symbolize(call, depth, facts); ++depth) {
      if (!standard_library_function(facts.function)) {
        *ups = count;
        return true;
      }
      facts = trace::frame_facts();
      ++count;
    }
  }
  *ups = thrower;
  return true;
}

void write_stop_line(bool attached, bool rethrown, std::type_info const& thrown, bool found,
                     std::size_t ups) {
  char type[256];
  demangle_type(thrown.name(), type, sizeof type);
  char const* const thrower = rethrown ? "rethrower" : "thrower";
  char where[96];
  if (found) {
    std::snprintf(where, sizeof where, "the %s is %zu frame%s up", thrower, ups,
                  ups == 1 ? "" : "s");
  } else {
    std::snprintf(where, sizeof where, "the %s was not found on the stack", thrower);
  }
  std::fprintf(stderr, "vexlo: %sstopping where %s was %s, before the monitor converts it: %s\n",
               attached ? "the just-in-time debugger attached; " : "", type,
               rethrown ? "rethrown" : "thrown", where);
  std::fflush(stderr);
}

// The stop itself is in this very frame, the one the debugger shows first,
// so that the count is the debugger's own. True when it stopped for a
// rethrow.
[[gnu::noinline]] bool stop_at_throw(bool attached, std::type_info const& thrown) {
  walk w;
  w.count = 0;
  w.first = walk_limit;
  w.rethrown = false;
  _Unwind_Backtrace(&visit_frame, &w);
  std::size_t ups = 0;
  bool const found = frames_up_to_thrower(w, &ups);
  write_stop_line(attached, w.rethrown, thrown, found, ups);
  debug::trap_in_caller();
  return w.rethrown;
}

}  // namespace

void break_at_throw(bool attach, std::type_info const& thrown, void* object) {
  if (stopped_for(thrown, object)) return;
  // Asked again: the debugger may have gone since execute looked.
  bool attached = false;
  if (!debug::under_debugger()) {
    // Its own break would be a second one: the break is made here.
    if (!attach || !debug::attach_debugger(false)) return;
    // One that signalled and let go at once takes no break.
    if (!debug::under_debugger()) return;
    attached = true;
  }
  if (stop_at_throw(attached, thrown)) pending_of_thread().keep_object = object;
}

void keep_exception_stopped_for() noexcept {
  pending_search& pending = pending_of_thread();
  void* const stopped_object = pending.keep_object;
  if (!stopped_object) return;
  // Asked of the next conversion only: one nested in the unwinding (a
  // destructor's run) holds another exception, which is not kept, and the
  // one stopped for may then stop once more.
  pending.keep_object = nullptr;
  std::exception_ptr held = std::current_exception();
  if (thrown_object_of(held).object != stopped_object) return;
  stopped_exceptions& s = stopped();
  // The one let go is destroyed outside the lock: its destructor is the
  // program's, and may throw under a monitor that breaks.
  std::exception_ptr let_go;
  {
    std::lock_guard<system::spin_lock> const hold(s.lock);
    let_go = std::move(s.kept[s.next]);
    s.kept[s.next] = std::move(held);
    s.next = (s.next + 1) % std::size(s.kept);
  }
}

}  // namespace tavik::detail
