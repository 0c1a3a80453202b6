#include "report_slot.hpp"

#include "system/thread_end.hpp"

#include <cstdint>
#include <new>
#include <type_traits>

namespace tavik::detail {
namespace {

// Static and never freed: a record made on a thread that has ended still
// points at readable characters, whatever the C runtime did with the
// thread's own storage and stack.
report_slot pool[report_slot_count];

// Where the next search of the pool begins: just past the slot taken last.
// The slots are handed out in turn round the pool, so one that was given
// back is taken again only once the searches have come round to it, and
// the message of a thread that has ended lasts as long as it can.
std::atomic<std::size_t> next_turn{0};

void give_back(void* slot) noexcept { give_back_report_slot(static_cast<report_slot*>(slot)); }

// Slots beyond the pool, for threads that find all of them held. Blocks
// are only ever added in front, and never freed: a record's message may lie
// in one for as long as the library is loaded.
struct report_block {
  report_slot slots[report_block_slot_count];
  report_block* next;
};
std::atomic<report_block*> blocks{nullptr};

bool take(report_slot& slot) noexcept {
  // The load spares a held slot the writes of a failed exchange.
  return !slot.taken.load(std::memory_order_relaxed) &&
         !slot.taken.exchange(true, std::memory_order_acquire);
}

report_slot* take_free_slot() noexcept {
  std::size_t const start = next_turn.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < report_slot_count; ++i) {
    std::size_t const index = (start + i) % report_slot_count;
    if (take(pool[index])) {
      // Only a hint: two threads that race here at worst search a little
      // longer, or take slots a little out of turn.
      next_turn.store((index + 1) % report_slot_count, std::memory_order_relaxed);
      return &pool[index];
    }
  }
  for (report_block* block = blocks.load(std::memory_order_acquire); block; block = block->next) {
    for (report_slot& slot : block->slots) {
      if (take(slot)) return &slot;
    }
  }
  return nullptr;
}

// A new block, its first slot taken for the caller; null when the heap
// refuses. Threads that grow the pool at once each add a block.
report_slot* grow_pool() noexcept {
  auto* const block = new (std::nothrow) report_block();
  if (!block) return nullptr;
  block->slots[0].taken.store(true, std::memory_order_relaxed);
  report_block* head = blocks.load(std::memory_order_relaxed);
  do {
    block->next = head;
  } while (!blocks.compare_exchange_weak(head, block, std::memory_order_release,
                                         std::memory_order_relaxed));
  return &block->slots[0];
}

// The entry of `slots` whose buffer holds `text`, or null.
template <std::size_t count>
report_entry const* entry_among(report_slot const (&slots)[count], std::uintptr_t at) noexcept {
  auto const first = reinterpret_cast<std::uintptr_t>(&slots[0]);
  if (at < first || at >= first + sizeof slots) return nullptr;
  report_slot const& slot = slots[(at - first) / sizeof(report_slot)];
  for (report_entry const& entry : slot.entries) {
    auto const buf = reinterpret_cast<std::uintptr_t>(&entry.buf[0]);
    if (at >= buf && at < buf + sizeof entry.buf) return &entry;
  }
  return nullptr;
}

}  // namespace

void prepare_report_slot() noexcept {
  if (system::thread_end::held()) return;
  report_slot* slot = take_free_slot();
  if (!slot) slot = grow_pool();
  if (!slot) return;
  // Nothing would give it back: leave it to a thread that can.
  if (!system::thread_end::hold(slot, &give_back)) give_back_report_slot(slot);
}

conversion_slot take_conversion_slot() noexcept {
  if (void* const held = system::thread_end::held()) return {static_cast<report_slot*>(held), true};
  return {take_free_slot(), false};
}

void end_conversion_slot(conversion_slot taken) noexcept {
  if (taken.slot && !taken.held) give_back_report_slot(taken.slot);
}

report_entry* begin_entry(report_slot& slot) noexcept {
  constexpr std::size_t count = std::extent<decltype(report_slot::entries)>::value;
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t const index = (slot.next_entry + i) % count;
    report_entry& entry = slot.entries[index];
    if (entry.filling) continue;
    entry.filling = true;
    slot.next_entry = static_cast<unsigned char>((index + 1) % count);
    return &entry;
  }
  return nullptr;
}

report_entry const* entry_holding(char const* message_begin) noexcept {
  auto const at = reinterpret_cast<std::uintptr_t>(message_begin);
  if (report_entry const* const entry = entry_among(pool, at)) return entry;
  for (report_block const* block = blocks.load(std::memory_order_acquire); block;
       block = block->next) {
    if (report_entry const* const entry = entry_among(block->slots, at)) return entry;
  }
  return nullptr;
}

void give_back_report_slot(report_slot* slot) noexcept {
  // Release: the next thread to take it sees every write of this one.
  slot->taken.store(false, std::memory_order_release);
}

}  // namespace tavik::detail
