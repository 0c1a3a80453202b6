// The entry wrapper out of memory: what it still writes, and which failures
// pass on with nothing more written.
#include "support/captured_streams.hpp"
#include "support/counting_heap.hpp"
#include "support/environment.hpp"
#include "support/skip_policy.hpp"

#include <tavik/vexlo_main.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <new>
#include <stdexcept>
#include <streambuf>
#include <string>

namespace {

namespace heap = vexlo_test::heap;

int return_0(int, char**) { return 0; }

int return_3_without_heap(int, char**) {
  heap::refuse_after(0);
  return 3;
}

// The record's message is longer than a string keeps without the heap, so
// the report's copy of it has to allocate.
int fail_without_heap(int, char**) {
  std::runtime_error const error("the configuration file names no output directory");
  heap::refuse_after(0);
  throw error;
}

struct entry_case {
  char const* name;
  int (*main_function)(int, char**);
  std::size_t granted;  // allocations that succeed before the refusals
  bool passes_bad_alloc;
  int status;
  char const* out;
  char const* err;
};

constexpr std::size_t all = static_cast<std::size_t>(-1);
char const verdict[] = "******** errors detected; see standard output for details ********\n";

void expect_case(entry_case const& c) {
  vexlo_test::set_environment("TAVIK_VEXLO_CONFIRM", nullptr);
  vexlo_test::set_environment("TAVIK_TEST_CATCH_SYSTEM_ERRORS", nullptr);
  bool passed_bad_alloc = false;
  int status = 0;
  long blocks_before = 0, blocks_after = 0;
  std::string out, err;
  {
    vexlo_test::captured_streams streams;
    blocks_before = heap::live_blocks();
    {
      heap::refusing_scope refusing(c.granted);
      try {
        status = tavik::vexlo_main(c.main_function, 0, nullptr);
      } catch (std::bad_alloc const&) {
        passed_bad_alloc = true;
      }
    }
    blocks_after = heap::live_blocks();
    out = streams.out();
    err = streams.err();
  }
  EXPECT_EQ(passed_bad_alloc, c.passes_bad_alloc) << c.name;
  if (!c.passes_bad_alloc) EXPECT_EQ(status, c.status) << c.name;
  EXPECT_EQ(out, c.out) << c.name;
  EXPECT_EQ(err, c.err) << c.name;
  EXPECT_EQ(blocks_after, blocks_before) << c.name;
}

TEST(EntryOutOfMemory, WritesWhatItCanAndPassesTheRestOn) {
  entry_case const cases[] = {
      // The callback cannot be built: nothing is written.
      {"implementation_refused", return_0, 0, true, 0, "", ""},
      {"count_block_refused", return_0, 1, true, 0, "", ""},
      {"callback_built", return_0, 2, false, 0, "", "no errors detected\n"},
      // Reporting a result needs no heap.
      {"result_reported_without_heap", return_3_without_heap, all, false, 1,
       "\n**** error return code: 3\n", verdict},
  };
  for (entry_case const& c : cases) expect_case(c);
}

// The copy of the message fails: the report stops where it stood, the
// record is dropped and the failure passes on without a verdict. Both the
// callable's exception and the record are thrown while the heap refuses.
TEST(EntryOutOfMemory, MessageCopyRefusedPassesTheFailureOn) {
  if (heap::under_libcxx) GTEST_SKIP() << heap::libcxx_emergency_pool;
  expect_case(
      {"message_copy_refused", fail_without_heap, all, true, 0, "\n**** exception(205): ", ""});
}

}  // namespace

namespace {

// Throws from a function of this program; the heap grants the thrown
// object and the record, and refuses from then on. The C string's record
// fits a string without the heap.
__attribute__((noinline)) int throw_while_refusing(int, char**) {
  heap::refuse_after(2);
  throw "gone";
}

// The throw site's frames come with their module and offset even when the
// heap refuses everything that the printing asks of it.
TEST(EntryOutOfMemory, TraceWithoutHeapStillGivesModuleAndOffset) {
  if (vexlo_test::search_walk_stops_short()) GTEST_SKIP() << vexlo_test::no_thrower_frames;
  ASSERT_TRUE(vexlo_test::set_environment("TAVIK_VEXLO_TRACE", "yes"));
  vexlo_test::set_environment("TAVIK_VEXLO_CONFIRM", nullptr);
  std::string out;
  int status = 0;
  std::size_t refused = 0;
  {
    vexlo_test::captured_streams streams;
    status = tavik::vexlo_main(&throw_while_refusing, 0, nullptr);
    refused = heap::refused();
    heap::stop_refusing();
    out = streams.out();
  }
  vexlo_test::set_environment("TAVIK_VEXLO_TRACE", nullptr);
  EXPECT_EQ(status, 200);
  std::string const report = "\n**** exception(205): C string: gone\n**** thrown as: ";
  EXPECT_EQ(out.substr(0, report.size()), report) << out;
  EXPECT_NE(out.find("\n**** thrown from:\n  #0 vexlo_heap_tests+0x"), std::string::npos) << out;
  EXPECT_GT(refused, 0u) << "the printing asked the heap for nothing";
}

}  // namespace
