// Where conversions write their reports. A thread takes a slot the first
// time it runs a monitored callable and gives it back when it ends. Slots
// are never freed: the first 128 lie in static storage, and blocks of more
// are added when every one is held; so a record's message stays readable
// after the thread that made it is gone.
#ifndef TAVIK_SRC_MONITOR_REPORT_SLOT_HPP
#define TAVIK_SRC_MONITOR_REPORT_SLOT_HPP

#include "demangle/demangle.hpp"
#include "exception/cause_chain.hpp"

#include <tavik/execution_monitor.hpp>
#include <tavik/throw_site.hpp>

#include <atomic>
#include <cstddef>
#include <new>
#include <type_traits>

namespace tavik::detail {

constexpr std::size_t report_buffer_size = 512;

// Slots in static storage; more come in blocks of the other count.
constexpr std::size_t report_slot_count = 128;
constexpr std::size_t report_block_slot_count = 16;

// What one conversion leaves behind for the record it makes. Plain bytes
// and numbers only, so that the pool needs no constructor: loading the
// library writes none of it, and a slot's pages are touched only once a
// thread takes it.
struct report_entry {
  // The message, ended by a NUL; the last byte is a NUL of its own.
  char buf[report_buffer_size];
  // What the conversion learnt of the exception (find_throw_site), made
  // anew in place by each conversion, and the texts its ranges point into.
  alignas(throw_site) unsigned char site_storage[sizeof(throw_site)];
  char type_name[cause_chain::type_size];
  cause_chain causes;
  // What the record carries, as the conversion made it: find_throw_site
  // answers only for a record that carries the same.
  std::size_t message_length;
  execution_exception::error_code code;
  char const* file_begin;
  char const* file_end;
  unsigned int line;
  char const* function_begin;
  char const* function_end;
  // A conversion is writing it; its record is not made yet.
  bool filling;

  // The facts, once a conversion has made them.
  throw_site const& site() const noexcept {
    return *std::launder(reinterpret_cast<throw_site const*>(site_storage));
  }
};

// A thread's two entries. A conversion that starts while one is being
// filled on the same thread (a what() that runs monitored code) uses the
// other; otherwise they take turns, so that a record is rewritten no sooner
// than by the conversion after next. Each slot starts a cache line of its
// own, so that threads converting at once never write the same line.
struct alignas(64) report_slot {
  report_entry entries[2];
  // The demangler's work, off the thread's stack. Both entries share it:
  // no code of the program's runs while it is used.
  demangle_space demangling;
  unsigned char next_entry;
  std::atomic<bool> taken;
};

static_assert(std::is_trivially_default_constructible<report_slot>::value,
              "the pool is zeroed storage that no constructor writes");

// Takes a slot for the calling thread, to be given back when the thread
// ends, adding a block to the pool when every slot is held. execute calls
// it before the callable runs, so that a conversion later finds the slot
// ready whatever the callable did to the heap. Nothing is held when the
// heap or the platform refuses; a conversion then takes a slot for itself.
void prepare_report_slot() noexcept;

// The slot a conversion writes into: the thread's own, or else a free one
// taken for this conversion alone (no heap), or null when every slot is
// held. Hand it to end_conversion_slot when the record is made.
struct conversion_slot {
  report_slot* slot;
  bool held;
};
conversion_slot take_conversion_slot() noexcept;
void end_conversion_slot(conversion_slot taken) noexcept;

// The entry of `slot` that a new conversion fills, marked as filling; null
// when both are being filled (a third conversion begun inside two others
// on one thread).
report_entry* begin_entry(report_slot& slot) noexcept;

// The entry whose buffer holds `message_begin` (a record's what().begin()),
// or null when none does: a record that the library did not make.
report_entry const* entry_holding(char const* message_begin) noexcept;

// Called when a thread that holds `slot` ends; another thread may then
// take it.
void give_back_report_slot(report_slot* slot) noexcept;

}  // namespace tavik::detail

#endif
