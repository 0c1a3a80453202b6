// Where conversions write their reports. A thread takes a slot from a fixed
// pool in static storage the first time it runs a monitored callable and
// gives it back when it ends; the slot itself is never freed, so a record's
// message stays readable after the thread that made it is gone.
#ifndef TAVIK_SRC_MONITOR_REPORT_SLOT_HPP
#define TAVIK_SRC_MONITOR_REPORT_SLOT_HPP

#include "cause_chain.hpp"

#include <tavik/throw_site.hpp>

#include <cstddef>

namespace tavik::detail {

constexpr std::size_t report_buffer_size = 512;

// Slots in the pool: threads beyond this many at once, each holding one,
// get a buffer of their own in thread-local storage instead.
constexpr std::size_t report_slot_count = 128;

// What one conversion leaves behind for the record it makes. Each slot
// starts a cache line of its own, so that threads converting at once never
// write the same line.
struct alignas(64) report_slot {
  // The message, ended by a NUL; the last byte is a NUL of its own.
  char buf[report_buffer_size];
  // What the conversion learnt of the exception (find_throw_site), the
  // length of the message that it belongs to, and the texts its ranges
  // point into.
  throw_site site;
  std::size_t site_message_length;
  char type_name[cause_chain::type_size];
  cause_chain causes;
};

// The calling thread's slot, taken on the thread's first call. It needs no
// heap and waits for no other thread; execute calls it before the callable
// runs, so that a conversion later finds it ready whatever the callable did
// to the heap.
report_slot& current_report_slot() noexcept;

// The slot whose buffer holds `message_begin` (a record's what().begin()),
// or null when no slot does: a record that the library did not make, or
// one made in another thread's own thread-local buffer.
report_slot const* slot_holding(char const* message_begin) noexcept;

// Called when a thread that holds `slot` ends; a slot of the pool may then
// be taken by another thread. Anything else is left alone.
void give_back_report_slot(report_slot* slot) noexcept;

}  // namespace tavik::detail

#endif
