// Threads past the pool when the heap refuses the block that would give
// them slots: no crash, no freed memory, and a record as good as the slots
// left allow. The program replaces the allocator (counting_heap.cpp).
#include "monitor/report_slot.hpp"
#include "support/counting_heap.hpp"
#include "support/record.hpp"

#include <tavik/execution_monitor.hpp>
#include <tavik/throw_site.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace heap = vexlo_test::heap;
using tavik::detail::report_slot_count;

// Holds a slot until told to end.
struct holder {
  std::atomic<bool> holding{false};
  std::atomic<bool> end{false};
  std::thread thread;

  void start() {
    thread = std::thread([this] {
      tavik::detail::prepare_report_slot();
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

struct outcome {
  std::string message;
  bool has_facts = false;
};

// A failing run on a new thread while the heap refuses everything; the
// message is copied before the thread ends. The run calls `before_throw`
// first.
outcome failure_with_the_heap_refusing(std::function<void()> const& before_throw = [] {}) {
  std::optional<outcome> seen;
  tavik::unit_test::callback0<int> const run([&before_throw]() -> int {
    before_throw();
    throw "refused";
  });
  std::atomic<bool> go{false};
  std::thread thread([&] {
    while (!go) std::this_thread::yield();
    tavik::execution_monitor monitor;
    char message[600] = {};
    bool facts = false;
    {
      heap::refusing_scope const refusing(0);
      try {
        monitor.execute(run);
      } catch (tavik::execution_exception const& e) {
        std::memcpy(message, e.what().begin(), std::min(e.what().size(), sizeof message - 1));
        facts = tavik::find_throw_site(e) != nullptr;
      }
    }
    seen.emplace(outcome{message, facts});
  });
  go = true;
  thread.join();
  return seen.value_or(outcome{"(no record)", false});
}

TEST(SlotPoolRefused, ABlockRefusedLeavesTheRecordItsBuiltInMessageOrAFreeSlot) {
  if (heap::under_libcxx) GTEST_SKIP() << heap::libcxx_emergency_pool;
  // Every slot of the pool held, and no block yet: the process is new, and
  // this thread holds none.
  tavik::detail::conversion_slot const own = tavik::detail::take_conversion_slot();
  ASSERT_FALSE(own.held);
  tavik::detail::end_conversion_slot(own);
  std::vector<holder> holders(report_slot_count);
  for (holder& h : holders) h.start();

  outcome const none_free = failure_with_the_heap_refusing();
  EXPECT_EQ(none_free.message, "uncaught exception, system error or abort requested");
  EXPECT_FALSE(none_free.has_facts);

  // One slot back: the conversion takes it for itself alone.
  holders.back().stop();
  outcome const one_free = failure_with_the_heap_refusing();
  EXPECT_EQ(one_free.message, "C string: refused");
  EXPECT_TRUE(one_free.has_facts);

  // A slot that comes back while the run fails, after its thread found
  // none to hold: the conversion takes it for itself alone, and gives it
  // back, so that the next thread finds it.
  holder last;
  last.start();
  outcome const freed_meanwhile = failure_with_the_heap_refusing([&last] { last.stop(); });
  EXPECT_EQ(freed_meanwhile.message, "C string: refused");
  outcome const given_back = failure_with_the_heap_refusing();
  EXPECT_EQ(given_back.message, "C string: refused");

  for (holder& h : holders)
    if (!h.end) h.stop();
}

// The blocks by their documented number: with the 128 static slots held,
// the next thread's slot comes with a block of 16 from the heap, whose
// other 15 serve the next 15 threads; the 17th takes a new block. The
// process holds no block before (the test above refuses the one it needs).
TEST(SlotPoolBlocks, ThreadsPastThePoolTakeBlocksOf16FromTheHeap) {
  tavik::detail::prepare_report_slot();
  std::vector<holder> holders(127 + 17);
  std::vector<std::size_t> blocks_taken;
  for (holder& h : holders) {
    heap::start_counting();
    h.start();
    heap::tally const t = heap::stop_counting();
    std::size_t blocks = 0;
    for (std::size_t i = 0; i < t.requests && i < heap::logged_sizes; ++i)
      if (t.sizes[i] >= 16 * sizeof(tavik::detail::report_slot)) {
        EXPECT_LT(t.sizes[i], 17 * sizeof(tavik::detail::report_slot));
        ++blocks;
      }
    blocks_taken.push_back(blocks);
  }
  for (std::size_t i = 0; i < holders.size(); ++i)
    EXPECT_EQ(blocks_taken[i], i == 127 || i == 127 + 16 ? 1u : 0u) << "thread " << i + 2;
  for (holder& h : holders) h.stop();
}

}  // namespace
