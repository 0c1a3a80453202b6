// Frames described as text: the module and the offset always, the function
// and the line where the platform knows them, cut to the buffer.
#include "support/call_site.hpp"

#include <tavik/debug.hpp>
#include <tavik/throw_site.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#ifndef VEXLO_TEST_PROGRAM
#  error "VEXLO_TEST_PROGRAM names this program's file"
#endif

namespace {

std::string described(void const* return_address) {
  char text[1024];
  std::size_t const length = tavik::describe_frame(return_address, text, sizeof text);
  EXPECT_LT(length, sizeof text);
  EXPECT_EQ(std::string(text).size(), length);
  return text;
}

// Where the named function below returns to after calling the probe.
void const* seen_return_address;
unsigned const call_line = __LINE__ + 16;

__attribute__((noinline)) void probe() {
  seen_return_address = __builtin_return_address(0);
  asm volatile("");
}

}  // namespace

// In a namespace with a name, which DbgHelp shows as well.
namespace trace_test {
// The call is not the function's first instruction: Wine's DbgHelp keeps one
// line per address, the function's opening line there.
volatile int sink;
__attribute__((noinline)) int caller_with_a_name(int value) {
  sink = value * 2;
  probe();
  asm volatile("");
  return sink / 2 + 1;
}
}  // namespace trace_test

// A call of the probe from a function inlined into another, even without
// optimisation.
namespace trace_test {
unsigned const inlined_call_line = __LINE__ + 2;
__attribute__((always_inline)) inline void inlined_probe_caller() {
  probe();
  asm volatile("");
}
unsigned const outer_call_line = __LINE__ + 4;
__attribute__((noinline)) int outer_with_inlined(int value) {
  sink = value * 3;
  asm volatile("");
  inlined_probe_caller();
  asm volatile("");
  return sink / 3;
}

// The same call inside a block of its own: a block that declares a
// variable is a scope of the debug information, which holds the inlined
// call below the function.
unsigned const block_call_line = __LINE__ + 6;
__attribute__((noinline)) int outer_with_a_block(int value) {
  sink = value * 3;
  {
    volatile int local = value;
    sink = sink + local - value;
    inlined_probe_caller();
    sink = sink + local - value;
  }
  return sink / 3;
}
}  // namespace trace_test

namespace {
using trace_test::caller_with_a_name;

std::string described_at(void const* return_address, std::size_t depth, std::size_t& length) {
  char text[1024];
  length = tavik::describe_frame(return_address, depth, text, sizeof text);
  EXPECT_LT(length, sizeof text);
  return text;
}

bool ends_with(std::string const& text, std::string const& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(DescribeFrame, EachInlinedCallIsALevelOfItsOwn) {
  ASSERT_EQ(trace_test::outer_with_inlined(2), 2);
  std::size_t length = 0;
  std::string const innermost = described_at(seen_return_address, 0, length);
  EXPECT_EQ(innermost.size(), length);
  // The form without a depth is depth 0.
  EXPECT_EQ(described(seen_return_address), innermost);
  std::string const outer = described_at(seen_return_address, 1, length);
  std::string const past = described_at(seen_return_address, 2, length);
  if (!VEXLO_TRACE_INLINED) {
    EXPECT_EQ(outer, "");
    return;
  }
  std::string const file = "describe_frame_test.cpp:";
  EXPECT_NE(innermost.find(" in trace_test::inlined_probe_caller()"), std::string::npos)
      << innermost;
  EXPECT_TRUE(ends_with(innermost, file + std::to_string(trace_test::inlined_call_line)))
      << innermost;
  EXPECT_NE(outer.find(" in trace_test::outer_with_inlined(int)"), std::string::npos) << outer;
  EXPECT_TRUE(ends_with(outer, file + std::to_string(trace_test::outer_call_line))) << outer;
  EXPECT_EQ(outer.substr(0, outer.find(' ')), innermost.substr(0, innermost.find(' ')));
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(past, "");
}

TEST(DescribeFrame, AnInlinedCallInsideABlockIsALevelOfItsOwn) {
  ASSERT_EQ(trace_test::outer_with_a_block(2), 2);
  std::size_t length = 0;
  std::string const innermost = described_at(seen_return_address, 0, length);
  std::string const outer = described_at(seen_return_address, 1, length);
  if (!VEXLO_TRACE_INLINED) {
    EXPECT_EQ(outer, "");
    return;
  }
  EXPECT_NE(innermost.find(" in trace_test::inlined_probe_caller()"), std::string::npos)
      << innermost;
  EXPECT_NE(outer.find(" in trace_test::outer_with_a_block(int)"), std::string::npos) << outer;
  EXPECT_TRUE(
      ends_with(outer, "describe_frame_test.cpp:" + std::to_string(trace_test::block_call_line)))
      << outer;
}

TEST(DescribeFrame, NamesTheModuleTheFunctionAndTheLine) {
  ASSERT_EQ(caller_with_a_name(1), 2);
  std::string const text = described(seen_return_address);
  EXPECT_EQ(text.rfind(std::string(VEXLO_TEST_PROGRAM) + "+0x", 0), 0u) << text;
  if (VEXLO_TRACE_FUNCTIONS) {
    // With its parameters on Linux, without them from DbgHelp.
    EXPECT_NE(text.find(" in trace_test::caller_with_a_name"), std::string::npos) << text;
  }
  if (VEXLO_TRACE_LINES) {
    std::string const place = "describe_frame_test.cpp:" + std::to_string(call_line);
    EXPECT_NE(text.find(" at "), std::string::npos) << text;
    EXPECT_EQ(text.size() - text.rfind(place), place.size()) << text;
  }
}

TEST(DescribeFrame, NamesAFunctionOfTheLibrary) {
  // One byte into the function: the frame of a call made from its start.
  auto const function = reinterpret_cast<char const*>(&tavik::debug::under_debugger) + 1 + 1;
  std::string const text = described(function);
  EXPECT_EQ(text.rfind(VEXLO_LIBRARY_FILE "+0x", 0), 0u) << text;
  // Exported: every platform names it, from the dynamic symbols at least.
  if (VEXLO_TRACE_FUNCTIONS)
    EXPECT_NE(text.find(" in tavik::debug::under_debugger"), std::string::npos) << text;
}

// The offset is the address's own in its module: two addresses 16 bytes
// apart lie 16 bytes apart there too.
TEST(DescribeFrame, TheOffsetFollowsTheAddress) {
  auto const function = reinterpret_cast<char const*>(&tavik::debug::under_debugger);
  unsigned long long offsets[2] = {};
  for (int i = 0; i < 2; ++i) {
    std::string const text = described(function + 2 + 16 * i);
    std::size_t const at = text.find("+0x");
    ASSERT_NE(at, std::string::npos) << text;
    offsets[i] = std::stoull(text.substr(at + 3), nullptr, 16);
  }
  EXPECT_NE(offsets[0], 0u);
  EXPECT_EQ(offsets[1] - offsets[0], 16u);
}

TEST(DescribeFrame, AnAddressOutsideEveryModuleIsShownAsItIs) {
  std::vector<char> block(64);
  char text[64];
  tavik::describe_frame(block.data() + 1, text, sizeof text);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%p", vexlo_test::call_of(block.data() + 1));
  EXPECT_STREQ(text, expected);
}

// No return address (the end of a stack) has no call before it: it is
// shown as the null address, not as the address below it.
TEST(DescribeFrame, ANullAddressIsShownAsItIs) {
  char text[64];
  tavik::describe_frame(nullptr, text, sizeof text);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%p", static_cast<void const*>(nullptr));
  EXPECT_STREQ(text, expected);
}

TEST(DescribeFrame, CutsToTheBufferAndAnswersTheWholeLength) {
  ASSERT_EQ(caller_with_a_name(1), 2);
  std::string const whole = described(seen_return_address);
  for (std::size_t capacity :
       {std::size_t(1), std::size_t(2), std::size_t(9), whole.size(), whole.size() + 1}) {
    std::vector<char> text(capacity + 1, 'X');
    EXPECT_EQ(tavik::describe_frame(seen_return_address, text.data(), capacity), whole.size());
    std::size_t const kept = capacity - 1 < whole.size() ? capacity - 1 : whole.size();
    EXPECT_EQ(std::string(text.data()), whole.substr(0, kept)) << capacity;
    EXPECT_EQ(text[capacity], 'X') << "written past the buffer, capacity " << capacity;
  }
  char untouched = 'X';
  EXPECT_EQ(tavik::describe_frame(seen_return_address, &untouched, 0), whole.size());
  EXPECT_EQ(untouched, 'X');
}

TEST(DescribeFrame, ThreadsDescribeAtOnce) {
  ASSERT_EQ(caller_with_a_name(1), 2);
  std::string const expected = described(seen_return_address);
  std::vector<std::string> seen(8);
  std::vector<std::thread> threads;
  for (std::string& text : seen)
    threads.emplace_back([&text] {
      for (int i = 0; i < 20; ++i) text = described(seen_return_address);
    });
  for (std::thread& t : threads) t.join();
  for (std::string const& text : seen) EXPECT_EQ(text, expected);
}

// Threads that describe different frames and levels at once each get the
// description that one thread alone gets: the lookups share one session
// and the levels of the address looked up last.
TEST(DescribeFrame, ThreadsDescribingDifferentFramesAtOnceGetTheirOwn) {
  ASSERT_EQ(trace_test::outer_with_inlined(2), 2);
  void const* const inlined = seen_return_address;
  ASSERT_EQ(caller_with_a_name(1), 2);
  void const* const named = seen_return_address;
  void const* const library = reinterpret_cast<char const*>(&tavik::debug::under_debugger) + 2;
  struct lookup {
    void const* address;
    std::size_t depth;
    std::string expected;
  };
  std::vector<lookup> lookups;
  for (void const* address : {inlined, named, library})
    for (std::size_t depth : {0u, 1u}) {
      std::size_t length = 0;
      lookups.push_back({address, depth, described_at(address, depth, length)});
    }
  std::vector<int> wrong(8, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < wrong.size(); ++t)
    threads.emplace_back([t, &lookups, &wrong] {
      for (std::size_t i = 0; i < 300; ++i) {
        lookup const& l = lookups[(i * 7 + t) % lookups.size()];
        char text[1024];
        tavik::describe_frame(l.address, l.depth, text, sizeof text);
        if (l.expected != text) ++wrong[t];
      }
    });
  for (std::thread& t : threads) t.join();
  for (std::size_t t = 0; t < wrong.size(); ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
