/*
 * Fills the thread's pending record while the runtime looks for a handler, first the exception,
 * then its frames, and only then may stop in a debugger.
 */
#include "answer.hpp"

#include "break_at_throw.hpp"
#include "pending_search.hpp"
#include "stack_walk.hpp"

#include <tavik/execution_monitor.hpp>

namespace tavik::detail {
namespace {

// Exceptions that execute passes on without a conversion.
bool passes_unconverted(std::type_info const& thrown) {
  // Type equality is exact, so an exception derived from either type is still recorded.
  return thrown == typeid(execution_exception) || thrown == typeid(execution_aborted);
}

}  // namespace

bool on_handler_search(probe_kind kind, std::type_info const* thrown, void* object) {
  if (!thrown || passes_unconverted(*thrown)) return false;
  pending_search& pending = pending_of_thread();
  pending.type = thrown;
  pending.object = object;
  pending.armed = true;
  // The record outlives a throw, so an earlier one's frames are dropped before any capture.
  pending.frame_count = 0;
  pending.frames_cut = false;
  pending.rethrown = false;
  if (kind == probe_kind::capturing || kind == probe_kind::capturing_breaking ||
      kind == probe_kind::capturing_attaching)
    capture_frames(pending);
  // With false, no debugger means no stop; true, below, first tries to attach one.
  if (kind == probe_kind::breaking || kind == probe_kind::capturing_breaking)
    break_at_throw(false, *thrown, object);
  if (kind == probe_kind::attaching || kind == probe_kind::capturing_attaching)
    break_at_throw(true, *thrown, object);
  return false;
}

}  // namespace tavik::detail
