// The terminate report of a worker thread's std::bad_alloc, thrown while
// the heap refuses everything, in a child process of the test: the report
// comes whole. The child's own terminate handler, which the report calls
// after it, says whether the heap refused what was asked of it meanwhile.
#include "support/counting_heap.hpp"
#include "support/environment.hpp"
#include "support/skip_policy.hpp"

#include <tavik/throw_site.hpp>
#include <tavik/vexlo_main.hpp>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <thread>

namespace {

namespace heap = vexlo_test::heap;

// The thread describes frames of its stack's modules first: glibc gives a
// thread its storage of a module opened later (libdw and what it loads,
// where an earlier test of this program loaded them) at the thread's first
// use of it, from the heap, and ends the process when the heap refuses.
// That is a limit of describing a frame on a new thread, not of the report.
__attribute__((noinline)) void reserve_buffers() {
  char text[256];
  void const* const frames[] = {reinterpret_cast<void const*>(&reserve_buffers),
                                __builtin_return_address(0),
                                reinterpret_cast<void const*>(&::pthread_create)};
  for (void const* frame : frames) tavik::describe_frame(frame, text, sizeof text);
  heap::refuse_after(0);
  throw std::bad_alloc();
}

[[noreturn]] void after_the_report() {
  std::size_t const refused = heap::refused();
  heap::stop_refusing();
  std::cerr << "heap refused " << (refused > 0 ? "some" : "nothing") << std::endl;
  std::_Exit(7);
}

int run_worker(int, char**) {
  std::thread worker(&reserve_buffers);
  worker.join();
  return 0;
}

std::string contents(std::FILE* file) {
  std::string text;
  std::rewind(file);
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

struct child_outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs the worker under vexlo_main in a child, its streams in files.
child_outcome run_in_child() {
  std::FILE* const out = std::tmpfile();
  std::FILE* const err = std::tmpfile();
  if (!out || !err) return {-1, "", "no temporary file"};
  std::cout.flush();
  std::cerr.flush();
  pid_t const pid = ::fork();
  if (pid == 0) {
    rlimit const none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::dup2(::fileno(out), 1);
    ::dup2(::fileno(err), 2);
    std::set_terminate(&after_the_report);
    ::_exit(tavik::vexlo_main(&run_worker, 0, nullptr));
  }
  int status = -1;
  if (pid > 0) ::waitpid(pid, &status, 0);
  child_outcome outcome{status, contents(out), contents(err)};
  std::fclose(out);
  std::fclose(err);
  return outcome;
}

// The report's lines up to the real type, the thread's number left out.
std::string without_thread_number(std::string const& out) {
  std::string const head = "\n**** terminate called in thread ";
  if (out.compare(0, head.size(), head) != 0) return out;
  std::size_t const digits_end = out.find_first_not_of("0123456789", head.size());
  if (digits_end == head.size() || digits_end == std::string::npos) return out;
  return head + "N" + out.substr(digits_end);
}

struct terminate_case {
  char const* trace;
  char const* report;  // the whole standard output, or its start (with the trace)
};

TEST(TerminateOutOfMemory, BadAllocFromAWorkerIsReportedWhole) {
  if (vexlo_test::search_walk_stops_short()) GTEST_SKIP() << vexlo_test::no_thrower_frames;
  if (heap::under_libcxx) GTEST_SKIP() << heap::libcxx_emergency_pool;
  std::string const converted =
      "\n**** terminate called in thread N\n**** exception(205): std::bad_alloc: "
      "std::bad_alloc\n**** thrown as: std::bad_alloc\n";
  terminate_case const cases[] = {
      {nullptr, ""},
      // The frames keep their module and offset.
      {"yes", "**** thrown from:\n  #0 vexlo_heap_tests+0x"},
  };
  for (terminate_case const& c : cases) {
    ASSERT_TRUE(vexlo_test::set_environment("TAVIK_VEXLO_TRACE", c.trace));
    child_outcome const outcome = run_in_child();
    vexlo_test::set_environment("TAVIK_VEXLO_TRACE", nullptr);
    ASSERT_TRUE(WIFEXITED(outcome.status)) << outcome.status << outcome.err;
    EXPECT_EQ(WEXITSTATUS(outcome.status), 7);
    std::string const out = without_thread_number(outcome.out);
    std::string const expected = converted + c.report;
    if (c.trace)
      EXPECT_EQ(out.substr(0, expected.size()), expected) << out;
    else
      EXPECT_EQ(out, expected);
    EXPECT_EQ(outcome.err,
              "******** errors detected; see standard output for details ********\n"
              "heap refused some\n");
  }
}

}  // namespace
