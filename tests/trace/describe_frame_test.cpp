// Frames described as text: the module and the offset always, the function
// and the line where the platform knows them, cut to the buffer.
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

namespace {
using trace_test::caller_with_a_name;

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

TEST(DescribeFrame, AnAddressOutsideEveryModuleIsShownAsItIs) {
  std::vector<char> block(64);
  char text[64];
  tavik::describe_frame(block.data() + 1, text, sizeof text);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%p", static_cast<void*>(block.data()));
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

}  // namespace
