#include "report_slot.hpp"

#include "thread_end.hpp"

#include <atomic>
#include <cstdint>

namespace tavik::detail {
namespace {

// Static and never freed: a record made on a thread that has ended still
// points at readable characters, whatever the C runtime did with the
// thread's own storage and stack.
report_slot pool[report_slot_count];
std::atomic<bool> taken[report_slot_count];

// Where the next search for a free slot begins: just past the slot taken
// last. The slots are handed out in turn round the pool, so one that was
// given back is taken again only once the searches have come round to it,
// and the message of a thread that has ended lasts as long as it can.
std::atomic<std::size_t> next_turn{0};

// For a thread that finds every slot taken. Trivially destructible, so
// that the C++ runtime registers nothing (and allocates nothing) for its
// thread's end; its characters go with the thread.
thread_local report_slot own_slot;

report_slot* take_free_slot() noexcept {
  std::size_t const start = next_turn.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < report_slot_count; ++i) {
    std::size_t const index = (start + i) % report_slot_count;
    // The load spares a full pool the writes of a failed exchange.
    if (!taken[index].load(std::memory_order_relaxed) &&
        !taken[index].exchange(true, std::memory_order_acquire)) {
      // Only a hint: two threads that race here at worst search a little
      // longer, or take slots a little out of turn.
      next_turn.store((index + 1) % report_slot_count, std::memory_order_relaxed);
      return &pool[index];
    }
  }
  return nullptr;
}

bool in_pool(report_slot const* slot) noexcept {
  auto const at = reinterpret_cast<std::uintptr_t>(slot);
  auto const first = reinterpret_cast<std::uintptr_t>(&pool[0]);
  return at >= first && at < first + sizeof pool;
}

bool in_buffer(report_slot const& slot, char const* text) noexcept {
  auto const at = reinterpret_cast<std::uintptr_t>(text);
  auto const first = reinterpret_cast<std::uintptr_t>(&slot.buf[0]);
  return at >= first && at < first + sizeof slot.buf;
}

}  // namespace

report_slot& current_report_slot() noexcept {
  if (report_slot* const held = thread_end::held_slot()) return *held;
  if (report_slot* const slot = take_free_slot()) {
    if (thread_end::hold(slot)) return *slot;
    // Nothing would give it back: leave it to a thread that can.
    give_back_report_slot(slot);
  }
  // Held too, where the platform lets it, so that later calls find it at
  // once rather than search a full pool again.
  thread_end::hold(&own_slot);
  return own_slot;
}

report_slot const* slot_holding(char const* message_begin) noexcept {
  auto const at = reinterpret_cast<std::uintptr_t>(message_begin);
  auto const first = reinterpret_cast<std::uintptr_t>(&pool[0]);
  if (at >= first && at < first + sizeof pool) {
    report_slot const& slot = pool[(at - first) / sizeof(report_slot)];
    return in_buffer(slot, message_begin) ? &slot : nullptr;
  }
  // The thread's own buffer is asked for only where it is held, so the
  // lookup never touches thread-local storage (which allocates on first use
  // where it is emulated).
  report_slot const* const held = thread_end::held_slot();
  return held && in_buffer(*held, message_begin) ? held : nullptr;
}

void give_back_report_slot(report_slot* slot) noexcept {
  if (!in_pool(slot)) return;
  // Release: the next thread to take it sees every write of this one.
  taken[slot - pool].store(false, std::memory_order_release);
}

}  // namespace tavik::detail
