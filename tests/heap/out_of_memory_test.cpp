// Out of memory: the monitor still reports, and a callback that cannot be
// built passes the failure on and leaks nothing.
#include "support/counting_heap.hpp"
#include "support/record.hpp"
#include "support/skip_policy.hpp"

#include <tavik/execution_monitor.hpp>
#include <tavik/throw_site.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

namespace heap = vexlo_test::heap;
using tavik::execution_exception;
using tavik::execution_monitor;
using tavik::unit_test::callback0;

struct failing_allocation {
  char const* name;
  std::function<void()> raise;
};

TEST(OutOfMemory, BadAllocFromTheCallableIsStillReported) {
  if (heap::under_libcxx) GTEST_SKIP() << heap::libcxx_emergency_pool;
  std::string const expected = std::string("std::bad_alloc: ") + std::bad_alloc().what();
  // Built before the refusals and kept by the test, so that it is its growth
  // that is refused: an optimiser may drop the allocations of a vector that
  // nothing outside the callable sees (clang does at -O3).
  std::vector<char> grown(64);
  failing_allocation const cases[] = {
      {"thrown", [] { throw std::bad_alloc(); }},
      {"operator_new", [] { ::operator delete(::operator new(64)); }},
      {"growing_vector", [&grown] { grown.resize(1 << 20); }},
  };
  for (failing_allocation const& c : cases) {
    execution_monitor monitor;
    callback0<int> const run([&c] {
      c.raise();
      return 0;
    });
    std::string message;
    bool reported = false;
    {
      heap::refusing_scope refusing(0);
      try {
        monitor.execute(run);
      } catch (execution_exception const& e) {
        refusing.end();  // the copy below needs the heap
        reported = true;
        message = vexlo_test::text(e.what());
      }
    }
    EXPECT_TRUE(reported) << c.name;
    EXPECT_EQ(message, expected) << c.name;
    // The callable's exception and the record both came without the heap.
    EXPECT_GE(heap::refused(), 2u) << c.name;
  }
  EXPECT_EQ(grown.size(), 64u);  // the growth was refused, not skipped
}

// Counts the copies made of it and those still alive.
struct counted_functor {
  counted_functor(int* made, int* live) : made_(made), live_(live) {}
  counted_functor(counted_functor const& other) : made_(other.made_), live_(other.live_) {
    ++*made_;
    ++*live_;
  }
  ~counted_functor() { --*live_; }
  int operator()() const { return 5; }
  int* made_;
  int* live_;
};

TEST(OutOfMemory, CallbackThatCannotBeBuiltPassesTheFailureOnAndLeaksNothing) {
  struct build_case {
    std::size_t granted;  // allocations that succeed before the refusals
    bool built;
    int copies_made;  // the implementation's own copy of the functor
  } const cases[] = {
      {0, false, 0},  // the implementation cannot be allocated
      {1, false, 1},  // the implementation is, its count block is not
      {2, true, 1},
  };
  for (build_case const& c : cases) {
    int made = 0;
    int live = 1;  // the original below
    long const blocks_before = heap::live_blocks();
    bool built = false;
    {
      counted_functor const functor(&made, &live);
      std::optional<callback0<int>> handle;
      {
        heap::refusing_scope refusing(c.granted);
        try {
          handle.emplace(functor);
          built = true;
        } catch (std::bad_alloc const&) {
        }
      }
      if (built) EXPECT_EQ((*handle)(), 5);
    }
    EXPECT_EQ(built, c.built) << "granted " << c.granted;
    EXPECT_EQ(made, c.copies_made) << "granted " << c.granted;
    EXPECT_EQ(live, 0) << "granted " << c.granted;
    EXPECT_EQ(heap::live_blocks(), blocks_before) << "granted " << c.granted;
  }
}

}  // namespace

namespace {

[[gnu::noinline]] void exhausted_here() { throw std::bad_alloc(); }
[[gnu::noinline]] void one_call_above() {
  exhausted_here();
  // Not a jump into exhausted_here: this frame stays on the stack.
  static_cast<void>(heap::under_libcxx);
}

TEST(OutOfMemory, AThreadsFirstConversionTakesItsFactsWithoutTheHeap) {
  if (vexlo_test::search_walk_stops_short()) GTEST_SKIP() << vexlo_test::no_thrower_frames;
  // libc++abi's emergency pool cannot serve a second throw (see
  // libcxx_emergency_pool): there the runtime's own requests are granted,
  // the thrown object, the thread's exception state and the record, and
  // every request after them is refused, of which there must be none.
  std::size_t const granted = heap::under_libcxx ? 3 : 0;
  std::size_t refused = 0;
  std::string message;
  std::string type;
  std::size_t frames = 0;
  bool found = false;
  // Nothing of the monitor has run on this thread: its storage for the
  // facts comes with its first conversion, under the refusals.
  std::thread([&] {
    execution_monitor monitor;
    callback0<int> const run([] {
      one_call_above();
      return 0;
    });
    heap::refusing_scope refusing(granted);
    try {
      monitor.execute(run);
    } catch (execution_exception const& e) {
      tavik::throw_site const* const site = tavik::find_throw_site(e);
      found = site != nullptr;
      if (site) frames = site->frame_count;
      refused = heap::refused();
      refusing.end();  // the copies below need the heap
      message = vexlo_test::text(e.what());
      if (site) type = vexlo_test::text(site->type);
    }
  }).join();
  EXPECT_EQ(message, std::string("std::bad_alloc: ") + std::bad_alloc().what());
  if (heap::under_libcxx) EXPECT_EQ(refused, 0u);
  ASSERT_TRUE(found);
  EXPECT_EQ(type, "std::bad_alloc");
  // The thrower, its caller, the callable and what lies below execute.
  EXPECT_GE(frames, 3u);
}

}  // namespace
