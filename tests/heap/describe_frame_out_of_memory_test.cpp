// A frame described while the heap refuses: the module and the offset still
// come, and a later description, with the heap back, names the function.
#include "support/counting_heap.hpp"

#include <tavik/throw_site.hpp>

#include <gtest/gtest.h>

#include <string>

namespace heap = vexlo_test::heap;

namespace trace_heap_test {
__attribute__((noinline)) void const* return_address_here() {
  void const* const address = __builtin_return_address(0);
  asm volatile("");
  return address;
}
__attribute__((noinline)) void const* named_caller() {
  void const* const address = return_address_here();
  asm volatile("");
  return address;
}
}  // namespace trace_heap_test

namespace {

TEST(DescribeFrameWithoutHeap, StillGivesTheModuleAndTheOffset) {
  void const* const frame = trace_heap_test::named_caller();
  char text[512];
  {
    // The first description of the process: its symbolizer cannot open.
    heap::refusing_scope refusing(0);
    tavik::describe_frame(frame, text, sizeof text);
  }
  std::string const refused = text;
  EXPECT_EQ(refused.rfind("vexlo_heap_tests+0x", 0), 0u) << refused;

  tavik::describe_frame(frame, text, sizeof text);
  std::string const granted = text;
  EXPECT_EQ(granted.rfind(refused.substr(0, refused.find(' ')), 0), 0u)
      << "the same module and offset: " << granted;
  EXPECT_NE(granted.find(" in trace_heap_test::named_caller"), std::string::npos) << granted;
}

}  // namespace
