// Attaches on several threads at once, beside a thread that forks children
// which never exec, and a thread cancelled while it waits, all through the
// real library and a real /bin/sh. Nothing may hold a call that another
// call or another thread's child could hold, no process may be left to
// reap, and no descriptor may stay open.
#include "support/descriptors.hpp"
#include "support/environment.hpp"
#include "support/skip_policy.hpp"

#include <tavik/debug.hpp>

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using vexlo_test::child_left_to_reap;
using vexlo_test::open_descriptors;

class AttachThreads : public testing::Test {
 protected:
  void SetUp() override {
    if (tavik::debug::under_debugger()) GTEST_SKIP() << "this run is being debugged";
    if (vexlo_test::signalless_child_refused()) GTEST_SKIP() << vexlo_test::start_refused;
    before_ = open_descriptors();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    vexlo_test::set_environment("TAVIK_JIT_DEBUGGER", nullptr);
    EXPECT_FALSE(child_left_to_reap());
    EXPECT_EQ(open_descriptors(), before_);
  }

  // Runs `body` on a thread of its own and answers whether it ended within
  // `limit`; a call held for ever shows as a failure, not as a hung test.
  static bool ends_within(std::chrono::seconds limit, void (*body)(std::atomic<int>*),
                          std::atomic<int>* result) {
    std::atomic<bool> done{false};
    std::thread runner([&] {
      body(result);
      done = true;
    });
    auto const deadline = std::chrono::steady_clock::now() + limit;
    while (!done && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!done) {
      // Nothing can free the held call: the program ends here, and its
      // forked children with it.
      std::fprintf(stderr, "FAILED: still held after %d s\n", static_cast<int>(limit.count()));
      std::_Exit(1);
    }
    runner.join();
    return true;
  }

 private:
  std::set<int> before_;
};

// Each start's own descriptors must never reach another start's command:
// two and more threads attach at once, round after round.
TEST_F(AttachThreads, ConcurrentAttachesAllSignal) {
  vexlo_test::set_environment("TAVIK_JIT_DEBUGGER", ": %d; printf x >&%d");
  for (int const threads : {2, 3, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    static int thread_count;
    thread_count = threads;
    std::atomic<int> signalled{0};
    bool const ended = ends_within(
        std::chrono::seconds(60),
        [](std::atomic<int>* count) {
          for (int round = 0; round < 10; ++round) {
            std::vector<std::thread> attaching;
            for (int i = 0; i < thread_count; ++i)
              attaching.emplace_back([count] { *count += tavik::debug::attach_debugger(false); });
            for (std::thread& t : attaching) t.join();
          }
        },
        &signalled);
    ASSERT_TRUE(ended) << "concurrent attaches held each other";
    EXPECT_EQ(signalled, 10 * threads);
  }
}

// A pre-fork worker pool: another thread forks children that never exec
// and live on. A start must not wait for them, nor must the wait for a
// command that ends without signalling.
TEST_F(AttachThreads, ChildrenForkedByAnotherThreadHoldNoCall) {
  std::atomic<bool> forking{true};
  std::vector<pid_t> workers;
  std::thread pool([&] {
    while (forking && workers.size() < 1000) {
      pid_t const worker = ::fork();
      if (worker == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (;;) ::pause();
      }
      if (worker > 0) workers.push_back(worker);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });

  struct {
    char const* name;
    char const* value;
    int expected;
  } const templates[] = {
      {"ends without signalling", ": %d %d; exit 0", 0},
      {"signals", ": %d; printf x >&%d", 1},
  };
  for (auto const& t : templates) {
    SCOPED_TRACE(t.name);
    vexlo_test::set_environment("TAVIK_JIT_DEBUGGER", t.value);
    static int expected;
    expected = t.expected;
    std::atomic<int> as_expected{0};
    bool const ended = ends_within(
        std::chrono::seconds(30),
        [](std::atomic<int>* count) {
          for (int round = 0; round < 20; ++round)
            *count += tavik::debug::attach_debugger(false) == (expected == 1);
        },
        &as_expected);
    EXPECT_TRUE(ended) << "a worker forked meanwhile held the call";
    EXPECT_EQ(as_expected, 20);
    if (!ended) break;
  }
  forking = false;
  pool.join();
  EXPECT_GT(workers.size(), 0u);
  for (pid_t worker : workers) ::kill(worker, SIGKILL);
  for (pid_t worker : workers) ::waitpid(worker, nullptr, 0);
}

// Whether this runtime can cancel a thread with C++ frames at all. Where the
// C++ runtime's unwinder is not the one that the C library's cancellation
// calls (Debian's libc++ with LLVM's libunwind), any such cancellation
// crashes, whatever the frames do: asked in a child process.
bool runtime_cancels_cxx_frames() {
  pid_t const child = ::fork();
  if (child == 0) {
    static int ends[2];
    static volatile int cleaned_up = 0;
    if (::pipe(ends) != 0) ::_exit(2);
    pthread_t blocked;
    ::pthread_create(
        &blocked, nullptr,
        [](void*) -> void* {
          struct cleanup {
            ~cleanup() { cleaned_up = 1; }
          } const frame_with_a_cleanup;
          char c;
          ::read(ends[0], &c, 1);
          return nullptr;
        },
        nullptr);
    ::pthread_cancel(blocked);
    void* result = nullptr;
    ::pthread_join(blocked, &result);
    ::_exit(result == PTHREAD_CANCELED && cleaned_up == 1 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A thread cancelled while it waits for a debugger that never signals ends
// there, and everything the attach opened is closed on its way out.
TEST_F(AttachThreads, ThreadCancelledWhileItWaitsLeavesNothingOpen) {
  if (!runtime_cancels_cxx_frames())
    GTEST_SKIP() << "this C++ runtime cannot cancel a thread with C++ frames (any thread)";
  char directory[] = "/tmp/vexlo_cancel_XXXXXX";
  ASSERT_NE(::mkdtemp(directory), nullptr);
  std::string const pid_file = std::string(directory) + "/command";
  // The command says its pid, then waits without ever signalling.
  std::string const value = ": %d %d; echo $$ >" + pid_file + ".tmp; mv " + pid_file + ".tmp " +
                            pid_file + "; exec sleep 60";
  vexlo_test::set_environment("TAVIK_JIT_DEBUGGER", value.c_str());

  pthread_t waiting;
  ASSERT_EQ(::pthread_create(
                &waiting, nullptr,
                [](void*) -> void* {
                  tavik::debug::attach_debugger(false);
                  return nullptr;
                },
                nullptr),
            0);
  std::string command_pid;
  for (int tries = 0; tries < 3000 && command_pid.empty(); ++tries) {
    std::ifstream(pid_file) >> command_pid;
    if (command_pid.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(command_pid.empty()) << "the command did not start";
  ASSERT_EQ(::pthread_cancel(waiting), 0);
  void* result = nullptr;
  ASSERT_EQ(::pthread_join(waiting, &result), 0);
  EXPECT_EQ(result, PTHREAD_CANCELED);
  ::kill(std::atoi(command_pid.c_str()), SIGKILL);
  ::unlink(pid_file.c_str());
  ::rmdir(directory);
}

}  // namespace
