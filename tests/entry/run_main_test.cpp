// White-box tests of the entry wrapper through its executor seam: what
// execute receives, and the system_error report that a real run never
// produces because execute converts system_error itself.
#include "entry/run_main.hpp"
#include "support/captured_streams.hpp"
#include "support/environment.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>

namespace {

using tavik::execution_monitor;
using tavik::unit_test::callback0;
using vexlo_test::captured_streams;
using vexlo_test::set_environment;

char const catch_variable[] = "TAVIK_TEST_CATCH_SYSTEM_ERRORS";
char const confirm_variable[] = "TAVIK_VEXLO_CONFIRM";
// Expected on standard error after each failure run_main reports here. The details go to standard
// output, so every test compares the two streams separately.
char const verdict[] = "******** errors detected; see standard output for details ********\n";

// What the executor saw of the monitor when the run started.
struct start_of_run {
  // A count rather than a flag, so that a run_main that executes twice fails the test too.
  int calls = 0;
  bool catch_system_errors = false;
  bool empty_chain = false;
};
// Lives at file scope because the executor is passed as a plain function and can carry no state.
// Only catch_flag_at_start clears it, so the count means nothing after other tests.
start_of_run seen;

// Stands in for the executor: it notes the monitor's state before execute can change it, then does
// the real run, so results and failures come back as usual.
int record_and_run(execution_monitor& monitor, callback0<int> const& run) {
  ++seen.calls;
  seen.catch_system_errors = monitor.catch_system_errors;
  seen.empty_chain = !monitor.translator_chain;
  return monitor.execute(run);
}

int return_0(int, char**) { return 0; }

// Does one clean run and returns the flag the monitor had at its start. The confirm variable must
// already be "no", as SetUp leaves it, or the check for an empty standard error fails.
bool catch_flag_at_start() {
  seen = start_of_run();
  captured_streams streams;
  EXPECT_EQ(tavik::entry::run_main(&return_0, 0, nullptr, &record_and_run), 0);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_TRUE(seen.empty_chain) << "no translator is installed";
  EXPECT_EQ(streams.out(), "");
  EXPECT_EQ(streams.err(), "") << "TAVIK_VEXLO_CONFIRM is \"no\"";
  return seen.catch_system_errors;
}

// The environment belongs to the whole process, so both variables are unset after each test and
// none leaks into the next.
class entry_environment : public ::testing::Test {
 protected:
  void SetUp() override { set_environment(confirm_variable, "no"); }
  void TearDown() override {
    set_environment(catch_variable, nullptr);
    set_environment(confirm_variable, nullptr);
  }
};

struct catch_case {
  char const* value;  // null: unset
  bool catch_system_errors;
};

TEST_F(entry_environment, OnlyExactlyNoClearsCatchSystemErrors) {
  // Near misses of "no": other case, a trailing blank, a prefix and a longer word. A comparison
  // that ignored case, trimmed or matched prefixes would fail on one of them.
  catch_case const cases[] = {
      {nullptr, true}, {"", true},    {"no", false}, {"No", true},
      {"NO", true},    {"no ", true}, {"n", true},   {"nope", true},
  };
  for (catch_case const& c : cases) {
    std::string const shown = c.value ? "\"" + std::string(c.value) + "\"" : "unset";
    if (!set_environment(catch_variable, c.value)) {
      // Covered by EmptyValueInheritedFromParent, run with that environment.
      std::cout << "[ note ] " << shown << " cannot be set in this process\n";
      continue;
    }
    EXPECT_EQ(catch_flag_at_start(), c.catch_system_errors) << shown;
  }
}

// Registered a second time with the variable set to the empty text in the
// parent's environment; the plain run skips it.
TEST_F(entry_environment, EmptyValueInheritedFromParent) {
  // Read before anything sets it. TearDown unsets the variable, so an inherited value is seen only
  // if this is the fixture's first test in the process.
  char const* const inherited = std::getenv(catch_variable);
  if (!inherited || *inherited) GTEST_SKIP() << "needs " << catch_variable << " set to \"\"";
  EXPECT_TRUE(catch_flag_at_start());
}

// The variable is read anew on every call.
TEST_F(entry_environment, EachCallReadsTheVariableAgain) {
  ASSERT_TRUE(set_environment(catch_variable, "no"));
  EXPECT_FALSE(catch_flag_at_start());
  ASSERT_TRUE(set_environment(catch_variable, nullptr));
  EXPECT_TRUE(catch_flag_at_start());
}

// What check_arguments compares with and counts in; the test sets both before each run, since a
// plain function cannot capture them.
char** expected_argv;
int main_calls;

int check_arguments(int argc, char** argv) {
  ++main_calls;
  EXPECT_EQ(argc, 2);
  EXPECT_EQ(argv, expected_argv) << "argv is handed on, not copied";
  return 17;
}

TEST_F(entry_environment, MainFunctionGetsTheArgumentsUnchanged) {
  char program[] = "program";
  char option[] = "--flag";
  char* argv[] = {program, option, nullptr};
  expected_argv = argv;
  main_calls = 0;
  captured_streams streams;
  // The 17 appears only in the message: run_main itself answers 1 for a main function that returns
  // nonzero.
  EXPECT_EQ(tavik::entry::run_main(&check_arguments, 2, argv, &record_and_run), 1);
  EXPECT_EQ(main_calls, 1);
  EXPECT_EQ(streams.out(), "\n**** error return code: 17\n");
  EXPECT_EQ(streams.err(), verdict);
}

struct system_error_case {
  int error_number;
  char const* expression;
  char const* expected_out;
};

// Points into the array of the running test, so it is valid only while that test's loop runs.
system_error_case const* current_case;

// Never calls the run it is given, so return_0 does not execute and the failure comes from the
// executor itself.
int throw_system_error(execution_monitor&, callback0<int> const&) {
  errno = current_case->error_number;
  // Built as a named object, after errno is set and before it is cleared; a report that read errno
  // late would print 0 instead of 2 for ENOENT.
  tavik::system_error const error(current_case->expression);
  errno = 0;  // the report shows the number kept in the error
  throw error;
}

TEST_F(entry_environment, SystemErrorIsReportedWithItsCallAndErrorText) {
  system_error_case const cases[] = {
      {ENOENT, "open(\"settings.ini\")",
       "\n**** failed to initialize execution monitor."
       "\n**** expression at fault: open(\"settings.ini\")"
       "\n**** error(2): No such file or directory\n"},
      {EACCES, nullptr,
       "\n**** failed to initialize execution monitor."
       "\n**** expression at fault: (null)"
       "\n**** error(13): Permission denied\n"},
  };
  set_environment(confirm_variable, nullptr);  // not read after a failure
  for (system_error_case const& c : cases) {
    current_case = &c;
    // Made anew for each case, so that one case's report cannot show up in the next one's
    // comparison.
    captured_streams streams;
    EXPECT_EQ(tavik::entry::run_main(&return_0, 0, nullptr, &throw_system_error), 200);
    EXPECT_EQ(streams.out(), c.expected_out);
    EXPECT_EQ(streams.err(), verdict);
  }
}

// A failure that is a record and a system_error at once: the record's
// handler comes first.
struct record_and_system_error : tavik::execution_exception, tavik::system_error {
  // Both bases carry a text of their own, so the output tells which handler ran: "both at once"
  // for the record, "open("both")" for the system_error. The null location adds no line to the
  // report.
  record_and_system_error()
      : execution_exception(uncaught_exception_error, "both at once",
                            location(nullptr, 0, nullptr)),
        system_error("open(\"both\")") {}
};

int throw_record_and_system_error(execution_monitor&, callback0<int> const&) {
  throw record_and_system_error();
}

TEST_F(entry_environment, RecordHandlerComesBeforeTheSystemErrorOne) {
  captured_streams streams;
  EXPECT_EQ(tavik::entry::run_main(&return_0, 0, nullptr, &throw_record_and_system_error), 200);
  EXPECT_EQ(streams.out(), "\n**** exception(205): both at once\n");
  EXPECT_EQ(streams.err(), verdict);
}

// std::bad_alloc is neither a record nor a system_error, so neither handler matches it.
int throw_bad_alloc(execution_monitor&, callback0<int> const&) { throw std::bad_alloc(); }

TEST_F(entry_environment, OtherFailuresPassOnWithNothingWritten) {
  // Unset so that a confirmation written on the way out would not be silenced by "no" and would
  // show in the captured text.
  set_environment(confirm_variable, nullptr);
  captured_streams streams;
  EXPECT_THROW(tavik::entry::run_main(&return_0, 0, nullptr, &throw_bad_alloc), std::bad_alloc);
  EXPECT_EQ(streams.out(), "");
  EXPECT_EQ(streams.err(), "");
}

}  // namespace
