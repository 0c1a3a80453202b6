// The thrower's stack, taken from inside the probe's answer: the frames
// above the runtime's throw function, down to execute's conversion.
#ifndef TAVIK_SRC_THROW_SITE_STACK_WALK_HPP
#define TAVIK_SRC_THROW_SITE_STACK_WALK_HPP

#include "pending_search.hpp"
#include "search_probe.hpp"

#include <tavik/throw_site.hpp>

#include <unwind.h>

#include <cstddef>
#include <cstdint>

namespace tavik::detail {

// The runtime's functions that start a search, whose caller is the thrower
// (the throws first, then the rethrows), and execute's conversions, one for
// each probe kind, below which the thrower's stack ends. Set once, while
// the library loads.
constexpr std::size_t throw_function_count = 6;
constexpr std::size_t first_rethrow_function = 2;
struct walk_ends {
  void const* throw_functions[throw_function_count];
  void const* converting_runs[probe_kind_count];
};
void set_walk_ends(walk_ends const& ends) noexcept;

// The unwinder's flavour (unwinder_seh.cpp, unwinder_dwarf.cpp,
// unwinder_ehabi.cpp): whether it hands each frame's function together with
// the address it returns to, in its caller; whether a walk from inside the
// handler search gets past the unwinder's own entry to the thrower; and the
// answer that ends a walk. What its return addresses carry besides the
// address is in return_address.hpp.
extern bool const region_is_callee;
extern bool const walk_reaches_thrower;
extern _Unwind_Reason_Code const walk_stop;

// The runtime's frames of a throw (its throw function, the unwinder, the
// personality routine, the answer) come first; the throw function is
// looked for among this many frames, and where none is found the frames
// are kept from the first on.
constexpr std::size_t runtime_frames = 24;
// Walked past the frames kept, to learn whether the stack went on: one
// frame, or two where the unwinder names each frame's callee, since the
// address after the last kept one may then lie in the conversion already.
inline std::size_t frames_past_kept() { return region_is_callee ? 2 : 1; }
// The walk's room holds the most that any unwinder needs.
constexpr std::size_t walk_limit = runtime_frames + throw_site::max_frames + 2;

struct walk {
  void const* frames[walk_limit];
  std::size_t count;
  std::size_t first;  // the thrower's frame, walk_limit until found
  bool rethrown;      // the function found there is a rethrow
};

// The unwinder's call for each frame.
_Unwind_Reason_Code visit_frame(_Unwind_Context* context, void* data);

// Inlined: each frame of the library's own walks the capture ~2,000
// instructions.
[[gnu::always_inline]] inline void capture_frames(pending_search& pending) {
  // The runtime's frames alone would be taken for the thrower's.
  if (!walk_reaches_thrower) return;
  walk w;
  w.count = 0;
  w.first = walk_limit;
  w.rethrown = false;
  _Unwind_Backtrace(&visit_frame, &w);
  std::size_t const first = w.first == walk_limit || w.first > w.count ? 0 : w.first;
  std::size_t const available = w.count - first;
  pending.frames_cut = available > throw_site::max_frames;
  pending.frame_count = pending.frames_cut ? throw_site::max_frames : available;
  for (std::size_t i = 0; i < pending.frame_count; ++i) pending.frames[i] = w.frames[first + i];
  pending.rethrown = w.rethrown;
}

}  // namespace tavik::detail

#endif
