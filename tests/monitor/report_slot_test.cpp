// The pool of report slots from inside: which slot holds a record's
// message, and that the slots of ended threads come back to the pool.
#include "monitor/report_slot.hpp"

#include <tavik/execution_monitor.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using tavik::detail::current_report_slot;
using tavik::detail::report_slot;
using tavik::detail::report_slot_count;
using tavik::detail::slot_holding;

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

TEST(SlotHolding, FindsTheSlotOfEveryCharacterOfAMessage) {
  char const* const message = message_of_failure("held");
  ASSERT_NE(message, nullptr);
  report_slot const& own = current_report_slot();
  EXPECT_EQ(message, own.buf);
  for (char const* at : {message, message + 1, own.buf + sizeof own.buf - 1})
    EXPECT_EQ(slot_holding(at), &own) << at - own.buf;
}

TEST(SlotHolding, FindsNoSlotForOtherTexts) {
  static char const elsewhere[] = "not in a slot";
  tavik::execution_exception const made(tavik::execution_exception::uncaught_exception_error,
                                        elsewhere, {nullptr, 0, nullptr});
  for (char const* at : {made.what().begin(), static_cast<char const*>(nullptr)})
    EXPECT_EQ(slot_holding(at), nullptr);
  // The bytes on either side of a buffer belong to no slot, or to another.
  report_slot const& own = current_report_slot();
  auto const first = reinterpret_cast<std::uintptr_t>(own.buf);
  for (std::uintptr_t at : {first + sizeof own.buf, first - 1})
    EXPECT_NE(slot_holding(reinterpret_cast<char const*>(at)), &own);
}

TEST(SlotHolding, FindsTheSlotOfAThreadThatEnded) {
  char const* message = nullptr;
  std::thread([&message] { message = message_of_failure("from a thread that ends"); }).join();
  ASSERT_NE(message, nullptr);
  report_slot const* const slot = slot_holding(message);
  ASSERT_NE(slot, nullptr);
  EXPECT_NE(slot, &current_report_slot());
  EXPECT_EQ(slot->buf, message);
  EXPECT_EQ(std::string(slot->buf), "std::runtime_error: from a thread that ends");
}

// As many threads at once as the pool has slots, while this thread holds
// one: all but one get a slot of the pool, the last a buffer of its own.
// Done three times, so the slots must have come back each time.
TEST(SlotPool, EndedThreadsGiveTheirSlotsBack) {
  report_slot const& main_slot = current_report_slot();
  for (int round = 0; round < 3; ++round) {
    // The buffers' addresses only: that of an ended thread's own buffer is
    // compared, never read.
    std::vector<char const*> buffers(report_slot_count);
    std::atomic<std::size_t> holding{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < report_slot_count; ++t) {
      threads.emplace_back([t, &buffers, &holding, &release, &main_slot] {
        report_slot const& slot = current_report_slot();
        buffers[t] = slot.buf;
        // Every byte of its own buffer, and none beside it, whether the
        // buffer is the pool's or (for one of these threads) its own.
        auto const first = reinterpret_cast<std::uintptr_t>(slot.buf);
        EXPECT_EQ(slot_holding(slot.buf), &slot);
        EXPECT_EQ(slot_holding(slot.buf + sizeof slot.buf - 1), &slot);
        for (std::uintptr_t beside : {first + sizeof slot.buf, first - 1})
          EXPECT_NE(slot_holding(reinterpret_cast<char const*>(beside)), &slot);
        // A slot that another thread holds is found through the pool.
        EXPECT_EQ(slot_holding(main_slot.buf), &main_slot);
        EXPECT_EQ(slot_holding(main_slot.buf + sizeof main_slot.buf - 1), &main_slot);
        ++holding;
        while (!release) std::this_thread::yield();
      });
    }
    while (holding < report_slot_count) std::this_thread::yield();
    release = true;
    for (std::thread& thread : threads) thread.join();

    std::size_t in_pool = 0;
    for (char const* buffer : buffers) in_pool += slot_holding(buffer) != nullptr;
    EXPECT_EQ(in_pool, report_slot_count - 1) << "round " << round;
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

// The slot that a new thread converts in; the thread has ended on return.
report_slot const* slot_of_a_failure(char const* thrown) {
  char const* message = nullptr;
  std::thread([&message, thrown] { message = message_of_failure(thrown); }).join();
  return slot_holding(message);
}

// With every slot held but two, a thread takes one of them, converts and
// ends; the next thread takes the other, so the first one's message lasts.
TEST(SlotPool, ASlotGivenBackIsTakenAgainLast) {
  report_slot const& main_slot = current_report_slot();
  std::vector<holder> holders(report_slot_count - 1);
  for (holder& h : holders) h.start();
  for (holder const& h : holders) ASSERT_NE(slot_holding(h.slot->buf), nullptr);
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

  report_slot const* const taken_first = slot_of_a_failure("taken first");
  report_slot const* const taken_next = slot_of_a_failure("taken next");
  ASSERT_NE(taken_first, nullptr);
  ASSERT_NE(taken_next, nullptr);
  EXPECT_NE(taken_next, taken_first);
  EXPECT_EQ(std::string(taken_first->buf), "std::runtime_error: taken first");
  EXPECT_EQ(std::string(taken_next->buf), "std::runtime_error: taken next");
  for (holder& h : holders)
    if (!h.end) h.stop();
}

}  // namespace
