// The pool of report slots from inside: which entry holds a record's
// message, that the slots of ended threads come back to the pool, and that
// more threads than the pool holds still get slots of their own.
#include "monitor/report_slot.hpp"
#include "system/thread_end.hpp"

#include <tavik/execution_monitor.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using tavik::detail::entry_holding;
using tavik::detail::report_entry;
using tavik::detail::report_slot;
using tavik::detail::report_slot_count;

// The calling thread's slot, taken as execute takes it.
report_slot const& current_report_slot() {
  tavik::detail::prepare_report_slot();
  return *tavik::detail::take_conversion_slot().slot;
}

// The slot that an entry belongs to. The entries are a slot's first
// member, and only the first starts a slot's cache line.
static_assert(sizeof(report_entry) % alignof(report_slot) != 0, "the entries are told apart");
report_slot const* slot_of(report_entry const* entry) {
  if (!entry) return nullptr;
  auto const at = reinterpret_cast<std::uintptr_t>(entry);
  return reinterpret_cast<report_slot const*>(
      at % alignof(report_slot) == 0 ? at : at - sizeof(report_entry));
}

report_slot const* slot_holding(char const* text) { return slot_of(entry_holding(text)); }

// The first character of the message of a failing run on this thread.
char const* message_of_failure(char const* thrown) {
  tavik::execution_monitor monitor;
  try {
    monitor.execute([thrown]() -> int { throw std::runtime_error(thrown); });
  } catch (tavik::execution_exception const& e) {
    return e.what().begin();
  }
  return nullptr;
}

TEST(EntryHolding, FindsTheEntryOfEveryCharacterOfAMessage) {
  char const* const message = message_of_failure("held");
  ASSERT_NE(message, nullptr);
  report_entry const* const entry = entry_holding(message);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(message, entry->buf);
  EXPECT_EQ(slot_of(entry), &current_report_slot());
  for (char const* at : {message, message + 1, entry->buf + sizeof entry->buf - 1})
    EXPECT_EQ(entry_holding(at), entry) << at - entry->buf;
}

TEST(EntryHolding, FindsNoEntryForOtherTexts) {
  static char const elsewhere[] = "not in a slot";
  tavik::execution_exception const made(tavik::execution_exception::uncaught_exception_error,
                                        elsewhere, {nullptr, 0, nullptr});
  for (char const* at : {made.what().begin(), static_cast<char const*>(nullptr)})
    EXPECT_EQ(entry_holding(at), nullptr);
  // The bytes on either side of a buffer belong to no entry, or to another.
  for (report_entry const& own : current_report_slot().entries) {
    auto const first = reinterpret_cast<std::uintptr_t>(own.buf);
    for (std::uintptr_t at : {first + sizeof own.buf, first - 1})
      EXPECT_NE(entry_holding(reinterpret_cast<char const*>(at)), &own);
  }
}

TEST(EntryHolding, FindsTheEntryOfAThreadThatEnded) {
  char const* message = nullptr;
  std::thread([&message] { message = message_of_failure("from a thread that ends"); }).join();
  ASSERT_NE(message, nullptr);
  report_entry const* const entry = entry_holding(message);
  ASSERT_NE(entry, nullptr);
  EXPECT_NE(slot_of(entry), &current_report_slot());
  EXPECT_EQ(entry->buf, message);
  EXPECT_EQ(std::string(entry->buf), "std::runtime_error: from a thread that ends");
}

// More threads at once than the pool has slots, while this thread holds
// one: every one gets a slot that is never freed, found by its buffers, and
// no two share one. Done three times: the second and third rounds take the
// pool's slots again, so they must have come back each time.
TEST(SlotPool, EndedThreadsGiveTheirSlotsBackAndMoreThreadsGrowThePool) {
  constexpr std::size_t thread_count = report_slot_count + 24;
  report_slot const& main_slot = current_report_slot();
  std::set<report_slot const*> first_round;
  for (int round = 0; round < 3; ++round) {
    std::vector<report_slot const*> slots(thread_count);
    std::atomic<std::size_t> holding{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < thread_count; ++t) {
      threads.emplace_back([t, &slots, &holding, &release, &main_slot] {
        report_slot const& slot = current_report_slot();
        slots[t] = &slot;
        // Every byte of its buffers, and none beside them.
        for (report_entry const& entry : slot.entries) {
          auto const first = reinterpret_cast<std::uintptr_t>(entry.buf);
          EXPECT_EQ(entry_holding(entry.buf), &entry);
          EXPECT_EQ(entry_holding(entry.buf + sizeof entry.buf - 1), &entry);
          for (std::uintptr_t beside : {first + sizeof entry.buf, first - 1})
            EXPECT_NE(entry_holding(reinterpret_cast<char const*>(beside)), &entry);
        }
        // A slot that another thread holds is found too.
        EXPECT_EQ(slot_holding(main_slot.entries[1].buf), &main_slot);
        ++holding;
        while (!release) std::this_thread::yield();
      });
    }
    while (holding < thread_count) std::this_thread::yield();
    release = true;
    for (std::thread& thread : threads) thread.join();

    std::set<report_slot const*> const distinct(slots.begin(), slots.end());
    EXPECT_EQ(distinct.size(), thread_count) << "round " << round;
    EXPECT_EQ(distinct.count(&main_slot), 0u) << "round " << round;
    for (report_slot const* slot : slots)
      EXPECT_EQ(slot_holding(slot->entries[0].buf), slot) << "round " << round;
    if (round == 0) {
      first_round = distinct;
      continue;
    }
    // At least the pool's slots come again; which of the added ones each
    // round takes depends on how the threads of the first raced.
    std::size_t again = 0;
    for (report_slot const* slot : distinct) again += first_round.count(slot);
    EXPECT_GE(again, report_slot_count - 1) << "round " << round;
  }
}

// Holds the slot it takes until told to end.
struct holder {
  std::atomic<bool> holding{false};
  std::atomic<bool> end{false};
  report_slot const* slot = nullptr;
  std::thread thread;

  void start() {
    thread = std::thread([this] {
      slot = &current_report_slot();
      holding = true;
      while (!end) std::this_thread::yield();
    });
    while (!holding) std::this_thread::yield();
  }
  void stop() {
    end = true;
    thread.join();
  }
};

// The limit by its documented number: the first 128 slots are one array in
// static storage, and a thread that finds them all held gets one from
// elsewhere (a block from the heap, or a free slot of one added before).
TEST(SlotPool, TheFirst128SlotsAreOneStaticArrayAndThe129thLiesElsewhere) {
  report_slot const& main_slot = current_report_slot();
  std::vector<holder> holders(128);
  for (holder& h : holders) h.start();
  std::vector<std::uintptr_t> pool{reinterpret_cast<std::uintptr_t>(&main_slot)};
  for (std::size_t i = 0; i < 127; ++i)
    pool.push_back(reinterpret_cast<std::uintptr_t>(holders[i].slot));
  std::sort(pool.begin(), pool.end());
  for (std::size_t i = 1; i < pool.size(); ++i)
    EXPECT_EQ(pool[i] - pool[i - 1], sizeof(report_slot)) << "slot " << i;
  // Not the array's next or previous slot either.
  auto const beyond = reinterpret_cast<std::uintptr_t>(holders.back().slot);
  EXPECT_TRUE(beyond + sizeof(report_slot) < pool.front() ||
              beyond > pool.back() + sizeof(report_slot))
      << "the 129th slot lies in or beside the static ones";
  for (holder& h : holders) h.stop();
}

// The message of a failure on a new thread; the thread has ended on return.
char const* failure_on_a_thread(char const* thrown) {
  char const* message = nullptr;
  std::thread([&message, thrown] { message = message_of_failure(thrown); }).join();
  return message;
}

// With every slot held but two, a thread takes one of them, converts and
// ends; the next thread takes the other, so the first one's message lasts.
TEST(SlotPool, ASlotGivenBackIsTakenAgainLast) {
  report_slot const& main_slot = current_report_slot();
  std::vector<holder> holders(report_slot_count - 1);
  for (holder& h : holders) h.start();
  for (holder const& h : holders) ASSERT_NE(slot_holding(h.slot->entries[0].buf), nullptr);
  // Two whose slots are neighbours, so that the direction of the search and
  // where it starts decide which of the two a thread takes.
  auto const count = static_cast<std::ptrdiff_t>(report_slot_count);
  auto const index = [&main_slot, count](report_slot const* slot) {
    return (slot - &main_slot + count) % count;
  };
  holder& first = holders[10];
  holder* second = nullptr;
  for (holder& h : holders) {
    std::ptrdiff_t const apart = (index(h.slot) - index(first.slot) + count) % count;
    if (apart == 1) {
      second = &h;
      break;
    }
  }
  ASSERT_NE(second, nullptr);
  first.stop();
  second->stop();

  char const* const taken_first = failure_on_a_thread("taken first");
  char const* const taken_next = failure_on_a_thread("taken next");
  ASSERT_NE(slot_holding(taken_first), nullptr);
  ASSERT_NE(slot_holding(taken_next), nullptr);
  EXPECT_NE(slot_holding(taken_next), slot_holding(taken_first));
  EXPECT_EQ(std::string(taken_first), "std::runtime_error: taken first");
  EXPECT_EQ(std::string(taken_next), "std::runtime_error: taken next");
  for (holder& h : holders)
    if (!h.end) h.stop();
}

// A thread keeps the slot it holds: each run on it, and each conversion,
// finds the same one, and its failures' messages lie there.
TEST(SlotHolding, AThreadKeepsItsSlotFromRunToRun) {
  std::thread([] {
    tavik::detail::prepare_report_slot();
    void const* const held = tavik::system::thread_end::held();
    ASSERT_NE(held, nullptr);
    tavik::detail::prepare_report_slot();
    EXPECT_EQ(tavik::system::thread_end::held(), held);
    tavik::detail::conversion_slot const taken = tavik::detail::take_conversion_slot();
    EXPECT_EQ(static_cast<void const*>(taken.slot), held);
    EXPECT_TRUE(taken.held);
    tavik::detail::end_conversion_slot(taken);
    EXPECT_EQ(static_cast<void const*>(slot_holding(message_of_failure("first"))), held);
    EXPECT_EQ(static_cast<void const*>(slot_holding(message_of_failure("second"))), held);
  }).join();
}

}  // namespace
