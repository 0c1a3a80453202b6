#include "stack_walk.hpp"

#include <cstdint>

namespace tavik::detail {
namespace {

walk_ends ends;

template <std::size_t count>
bool is_one_of(void const* const (&functions)[count], std::uintptr_t entry) {
  for (void const* f : functions) {
    if (f && reinterpret_cast<std::uintptr_t>(f) == entry) return true;
  }
  return false;
}

}  // namespace

void set_walk_ends(walk_ends const& chosen) noexcept { ends = chosen; }

bool rethrow_function(std::uintptr_t entry) noexcept {
  for (std::size_t i = 0; i < throw_function_count; ++i) {
    if (ends.rethrows[i] && reinterpret_cast<std::uintptr_t>(ends.throw_functions[i]) == entry)
      return true;
  }
  return false;
}

_Unwind_Reason_Code visit_frame(_Unwind_Context* context, void* data) {
  walk& w = *static_cast<walk*>(data);
  _Unwind_Ptr const address = _Unwind_GetIP(context);
  // The outermost frame's caller, where there is none.
  if (address == 0) return walk_stop;
  std::uintptr_t const function = _Unwind_GetRegionStart(context);
  // The stack is taken down to execute's conversion, which is left out.
  // Where the unwinder names each frame's callee, the address taken last
  // lies in the conversion already.
  if (is_one_of(ends.converting_runs, function)) {
    if (region_is_callee && w.count > 0) --w.count;
    return walk_stop;
  }
  w.frames[w.count] = reinterpret_cast<void const*>(address);
  if (w.count < runtime_frames && is_one_of(ends.throw_functions, function))
    w.first = region_is_callee ? w.count : w.count + 1;
  ++w.count;
  if (w.count == runtime_frames && w.first == walk_limit) w.first = 0;
  std::size_t const first = w.first == walk_limit ? 0 : w.first;
  bool const enough =
      w.first != walk_limit && w.count >= first + throw_site::max_frames + frames_past_kept();
  return enough || w.count == walk_limit ? walk_stop : _URC_NO_REASON;
}

}  // namespace tavik::detail
