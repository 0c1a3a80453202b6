// Skips that the suite's test main must accept or refuse, each run alone by
// check_skip_gate.cmake with a filter.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Listed in the skip policy with this reason; SKIP_GATE_REASON gives another.
TEST(SkipGate, AllowedSkip) {
  char const* const reason = std::getenv("SKIP_GATE_REASON");
  GTEST_SKIP() << (reason ? reason : "allowed by the policy");
}

// Listed nowhere.
TEST(SkipGate, UnlistedSkip) { GTEST_SKIP() << "planted"; }

// Listed for a target this suite is never built for.
TEST(SkipGate, SkipElsewhere) { GTEST_SKIP() << "allowed on another target"; }

// Listed only for a run under a debugger, which the gates never are.
TEST(SkipGate, SkipWhenTraced) { GTEST_SKIP() << "this run is being debugged"; }

// A skip in the fixture's set-up is a skip of the test as well.
class SkipGateFixture : public testing::Test {
 protected:
  void SetUp() override { GTEST_SKIP() << "planted"; }
};
TEST_F(SkipGateFixture, SkippedInSetUp) { ADD_FAILURE() << "the set-up skipped"; }

TEST(SkipGate, Runs) { SUCCEED(); }

#ifdef SKIP_GATE_DISABLED
TEST(SkipGate, DISABLED_Planted) {}
#endif

}  // namespace
