// Frames described where libdw.so.1 cannot be used: the test runs with a
// directory first on the library path whose libdw.so.1 lacks the entry
// points, or is no library at all. The dynamic symbols name the functions
// then; no line, no inlined level.
#include "support/call_site.hpp"

#include <tavik/debug.hpp>
#include <tavik/throw_site.hpp>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <string>

#ifndef VEXLO_TEST_PROGRAM
#  error "VEXLO_TEST_PROGRAM names this program's file"
#endif

namespace trace_fallback {
void const* seen_return_address;
volatile int sink;
__attribute__((noinline)) void probe() {
  seen_return_address = __builtin_return_address(0);
  asm volatile("");
}
__attribute__((noinline)) int named_caller(int value) {
  sink = value;
  probe();
  asm volatile("");
  return sink + 1;
}
}  // namespace trace_fallback

namespace {

// The text that the module's name and the offset of the call give.
std::string module_and_offset(void const* return_address, char const* module) {
  void const* const call = vexlo_test::call_of(return_address);
  Dl_info info;
  if (dladdr(call, &info) == 0) return "(no module)";
  char offset[32];
  std::snprintf(offset, sizeof offset, "+0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(call) -
                                                reinterpret_cast<std::uintptr_t>(info.dli_fbase)));
  return module + std::string(offset);
}

std::string described(void const* return_address, std::size_t depth, std::size_t& length) {
  char text[1024];
  length = tavik::describe_frame(return_address, depth, text, sizeof text);
  return text;
}

TEST(WithoutLibdw, TheLibraryFoundByThatNameHasNoneOfItsEntryPoints) {
  void* const found = dlopen("libdw.so.1", RTLD_NOW | RTLD_LOCAL);
  bool const usable = found && dlsym(found, "dwfl_lineinfo");
  if (found) dlclose(found);
  EXPECT_FALSE(usable) << "this test runs with a libdw.so.1 that cannot be used first on the path";
}

TEST(WithoutLibdw, TheDynamicSymbolsNameTheFunctionsAndNothingMore) {
  ASSERT_EQ(trace_fallback::named_caller(1), 2);
  void const* const library = reinterpret_cast<char const*>(&tavik::debug::under_debugger) + 2;
  Dl_info library_info;
  ASSERT_NE(dladdr(library, &library_info), 0);
  std::string library_file = library_info.dli_fname;
  library_file = library_file.substr(library_file.rfind('/') + 1);
  struct frame_case {
    void const* return_address;
    std::string expected;
  };
  frame_case const frames[] = {
      {trace_fallback::seen_return_address,
       module_and_offset(trace_fallback::seen_return_address, VEXLO_TEST_PROGRAM) +
           " in trace_fallback::named_caller(int)"},
      {library,
       module_and_offset(library, library_file.c_str()) + " in tavik::debug::under_debugger()"},
  };
  // Twice: a lookup that could not open libdw leaves the next one to try.
  for (int round = 0; round < 2; ++round) {
    for (frame_case const& frame : frames) {
      std::size_t length = 0;
      std::string const text = described(frame.return_address, 0, length);
      EXPECT_EQ(text, frame.expected) << round;
      EXPECT_EQ(length, frame.expected.size()) << round;
      std::string const outer = described(frame.return_address, 1, length);
      EXPECT_EQ(outer, "") << round;
      EXPECT_EQ(length, 0u) << round;
    }
  }
}

}  // namespace
