// The stop at the throw with a just-in-time debugger, as a user gets it:
// the scripts beside this file run the throw-site debuggee with a real gdb
// as the template's debugger, and as a set-user-ID program. Neither applies
// to a Windows program under Wine, whose attach at the throw
// attach_at_throw_wine.sh checks with the test debugger instead.
#include "support/skip_policy.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#if !defined(_WIN32)
#  include <sys/wait.h>
#endif

namespace {

#if defined(_WIN32)
constexpr bool scripts_apply = false;
int exit_status(int) { return -1; }
#else
constexpr bool scripts_apply = true;
int exit_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
#endif

// The script's exit status; its output goes to the test's.
int run_script(std::string const& script, std::string const& arguments) {
  std::string const command =
      std::string("sh '") + VEXLO_DEBUG_TEST_DIR + "/" + script + "' " + arguments;
  return exit_status(std::system(command.c_str()));
}

std::string quoted(char const* text) { return std::string("'") + text + "'"; }

TEST(AttachAtThrow, GdbStopsOnceInTheThrower) {
  if (!scripts_apply) GTEST_SKIP() << "gdb debugs no Windows program under Wine";
  if (vexlo_test::signalless_child_refused()) GTEST_SKIP() << vexlo_test::start_refused;
  for (char const* c : {"gdb_plain", "gdb_nested", "gdb_monitors", "gdb_rethrown"}) {
    EXPECT_EQ(run_script("attach_at_throw.sh",
                         quoted(VEXLO_GDB) + " " + quoted(VEXLO_THROW_SITE_DEBUGGEE) + " " + c),
              0)
        << c;
  }
}

TEST(AttachAtThrow, SecureExecutionStartsNoDebugger) {
  if (!scripts_apply) {
    GTEST_SKIP() << "Windows starts no program with more rights than its starter's environment";
  }
  if (vexlo_test::program_start_refused()) GTEST_SKIP() << vexlo_test::start_of_a_program_refused;
  int const status = run_script("attach_at_throw_privileged.sh", quoted(VEXLO_THROW_SITE_DEBUGGEE));
  if (status == 77) GTEST_SKIP() << "not root: a set-user-ID root copy cannot be made here";
  EXPECT_EQ(status, 0);
}

}  // namespace
