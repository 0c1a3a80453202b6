// The heap work of a monitored run: a conversion asks for the record's
// exception object and nothing else; a clean run asks for nothing.
#include "support/counting_heap.hpp"
#include "support/throwing_cases.hpp"

#include <tavik/execution_monitor.hpp>

#include <gtest/gtest.h>

#include <cerrno>
#include <exception>
#include <functional>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace {

namespace heap = vexlo_test::heap;
using tavik::execution_exception;
using tavik::execution_monitor;
using tavik::unit_test::callback0;

// Starts counting as the exception leaves the chain for the monitor's
// clauses, so that the callable's own throw is not counted. A rethrow
// allocates nothing.
class count_from_here : public tavik::detail::translate_exception_base {
 public:
  explicit count_from_here(tavik::scoped_ptr<translate_exception_base>& holder)
      : translate_exception_base(holder) {}
  int operator()(callback0<int> const& run) override {
    try {
      return run();
    } catch (...) {
      heap::start_counting();
      throw;
    }
  }
};

void throw_a_record() {
  try {
    throw execution_exception(execution_exception::uncaught_exception_error, "m",
                              execution_exception::location(nullptr, 0, nullptr));
  } catch (execution_exception const&) {
  }
}

// What the exception runtime asks of the heap for one record: measured
// rather than assumed, since the runtime adds a header of its own. The
// first throw of a thread is not counted: libc++abi allocates the thread's
// exception state then.
std::size_t record_object_size() {
  throw_a_record();
  heap::start_counting();
  throw_a_record();
  heap::tally const t = heap::stop_counting();
  EXPECT_EQ(t.requests, 1u);
  return t.sizes[0];
}

// Every row of the shared table, and the quiet end.
struct row_case {
  std::string name;
  std::function<void()> raise;
  bool makes_record;  // false: the run ends without a new record
};

void PrintTo(row_case const& c, std::ostream* os) { *os << c.name; }

std::vector<row_case> rows() {
  std::vector<row_case> all;
  for (vexlo_test::any_throwing_case const& c : vexlo_test::all_throwing_cases()) {
    // Every record the monitor makes has code 205; one with another code
    // was made by the thrower and passes unchanged.
    all.push_back(
        {c.name, c.raise, c.expected.code == execution_exception::uncaught_exception_error});
  }
  all.push_back({"runtime_error_longer_than_the_buffer",
                 [] { throw std::runtime_error(std::string(2000, 'x')); }, true});
  all.push_back({"execution_aborted", [] { throw tavik::execution_aborted(); }, false});
  return all;
}

class ConversionHeap : public testing::TestWithParam<row_case> {};

TEST_P(ConversionHeap, AsksOnlyForTheRecordsExceptionObject) {
  row_case const& c = GetParam();
  std::size_t const object_size = record_object_size();
  execution_monitor monitor;
  monitor.translator_chain.reset(new count_from_here(monitor.translator_chain));
  callback0<int> const run([&c] {
    c.raise();
    return 1;
  });

  // The first run lets the runtime and the C library set up whatever they
  // set up once; the second is counted.
  for (int pass = 0; pass < 2; ++pass) {
    heap::tally t;
    try {
      int const result = monitor.execute(run);
      t = heap::stop_counting();
      EXPECT_FALSE(c.makes_record) << "returned " << result;
      EXPECT_EQ(result, 0);
    } catch (execution_exception const&) {
      t = heap::stop_counting();
    }
    if (pass == 0) continue;
    if (c.makes_record) {
      ASSERT_EQ(t.requests, 1u) << "sizes " << t.sizes[0] << ", " << t.sizes[1];
      EXPECT_EQ(t.sizes[0], object_size);
    } else {
      EXPECT_EQ(t.requests, 0u) << "sizes " << t.sizes[0] << ", " << t.sizes[1];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRow, ConversionHeap, testing::ValuesIn(rows()),
                         [](testing::TestParamInfo<row_case> const& info) {
                           return info.param.name;
                         });

TEST(ExecuteHeap, NewThreadsFirstRunsAskForNoMore) {
  // Nothing has run on this thread before: whatever a thread sets up for
  // its report buffer is counted too.
  std::size_t const object_size = record_object_size();
  heap::tally clean, failed;
  int result = -1;
  bool reported = false;
  std::thread([&] {
    execution_monitor monitor;
    callback0<int> const returns([] { return 4; });
    heap::start_counting();
    result = monitor.execute(returns);
    clean = heap::stop_counting();

    monitor.translator_chain.reset(new count_from_here(monitor.translator_chain));
    callback0<int> const fails([]() -> int { throw std::runtime_error("first failure"); });
    try {
      monitor.execute(fails);
      failed = heap::stop_counting();
    } catch (execution_exception const&) {
      failed = heap::stop_counting();
      reported = true;
    }
  }).join();
  EXPECT_EQ(result, 4);
  EXPECT_EQ(clean.requests, 0u) << "first size " << clean.sizes[0];
  EXPECT_TRUE(reported);
  ASSERT_EQ(failed.requests, 1u) << "sizes " << failed.sizes[0] << ", " << failed.sizes[1];
  EXPECT_EQ(failed.sizes[0], object_size);
}

TEST(ExecuteHeap, CleanReturnAsksForNothing) {
  execution_monitor monitor;
  callback0<int> const run([] { return 7; });
  monitor.execute(run);  // as above: a first run before the counted one
  heap::start_counting();
  int const result = monitor.execute(run);
  heap::tally const t = heap::stop_counting();
  EXPECT_EQ(result, 7);
  EXPECT_EQ(t.requests, 0u) << "first size " << t.sizes[0];
}

}  // namespace
