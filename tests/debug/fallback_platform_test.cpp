// The fallback platform, for systems the library knows no debugger
// interface of: no debugger, no template, and a break that raises SIGTRAP.
#include "debug/platform.hpp"
#include "support/environment.hpp"

#include <tavik/debug.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <cstddef>

#ifndef VEXLO_DEATH_TEST_STYLE
#  error "VEXLO_DEATH_TEST_STYLE names how a death test runs its child"
#endif

namespace {

using namespace tavik::debug;

TEST(Fallback, SeesNoDebuggerAndNoTemplate) {
  vexlo_test::set_environment("TAVIK_JIT_DEBUGGER", ": %d; printf x >&%d");
  unsigned char buffer[command_line_capacity];
  std::size_t size = 0;
  EXPECT_FALSE(platform::native().read_debugger_template(buffer, &size));
  EXPECT_EQ(size, 0u);
  EXPECT_FALSE(under_debugger());
  // Without a template nothing is started and nothing breaks.
  EXPECT_FALSE(attach_debugger(true));
  vexlo_test::set_environment("TAVIK_JIT_DEBUGGER", nullptr);
}

TEST(FallbackDeathTest, BreakRaisesTheTrapSignal) {
  GTEST_FLAG_SET(death_test_style, VEXLO_DEATH_TEST_STYLE);
  EXPECT_EXIT(debugger_break(), testing::KilledBySignal(SIGTRAP), "");
}

}  // namespace
