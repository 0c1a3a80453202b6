// Threads that end themselves inside a monitored run: pthread_exit, and a
// cancellation acted on. Only the thread ends; the program goes on. glibc
// ends such a thread by unwinding it with an exception of its own, which a
// catch-all that keeps it turns into the end of the whole process
// ("FATAL: exception not rethrown", status 134); winpthreads ends the thread
// without unwinding it.
#include <tavik/execution_monitor.hpp>

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#if !defined(_WIN32)
#  include <unwind.h>
#endif

#include <atomic>
#include <cstring>
#include <exception>
#include <functional>

namespace {

#if defined(_WIN32)
constexpr bool ending_unwinds = false;
#else
constexpr bool ending_unwinds = true;
#endif

struct thread_state {
  std::function<int()> body;  // the monitored callable
  tavik::execution_monitor monitor;
  std::atomic<bool> running{false};
  bool cleaned_up = false;     // a local object of the callable was destroyed
  bool after_execute = false;  // the thread went on past execute
};

struct cleanup {
  bool* done;
  ~cleanup() { *done = true; }
};

void* run_monitored(void* argument) {
  auto* const state = static_cast<thread_state*>(argument);
  try {
    state->monitor.execute([state] {
      cleanup const local{&state->cleaned_up};
      state->running = true;
      return state->body();
    });
  } catch (tavik::execution_exception const&) {
  }
  state->after_execute = true;
  return nullptr;
}

int exit_value;  // its address is the value the ending thread leaves

int end_this_thread() {
  pthread_exit(&exit_value);
  return 0;  // not reached; winpthreads does not declare pthread_exit noreturn
}

// Starts a thread that runs `body` under a monitor; `meanwhile` acts on it
// while it runs. Gives what joining the thread gives.
void* run_and_join(thread_state& state, std::function<void(pthread_t)> const& meanwhile) {
  pthread_t thread;
  EXPECT_EQ(pthread_create(&thread, nullptr, &run_monitored, &state), 0);
  while (!state.running) sched_yield();
  meanwhile(thread);
  void* left = nullptr;
  EXPECT_EQ(pthread_join(thread, &left), 0);
  return left;
}

void expect_only_the_thread_ended(thread_state const& state) {
  EXPECT_FALSE(state.after_execute);
  if (ending_unwinds) EXPECT_TRUE(state.cleaned_up);
}

TEST(ThreadEnd, PthreadExitInsideARunEndsOnlyTheThread) {
  thread_state state;
  state.body = &end_this_thread;
  EXPECT_EQ(run_and_join(state, [](pthread_t) {}), &exit_value);
  expect_only_the_thread_ended(state);
}

TEST(ThreadEnd, CancellationActedOnInsideARunEndsOnlyTheThread) {
  thread_state state;
  state.body = []() -> int {
    for (;;) {
      pthread_testcancel();
      sched_yield();
    }
  };
  EXPECT_EQ(run_and_join(state, [](pthread_t thread) { EXPECT_EQ(pthread_cancel(thread), 0); }),
            PTHREAD_CANCELED);
  expect_only_the_thread_ended(state);
}

// A translator that looks at every exception passing it, as a user's may,
// through current_exception_cast inside a catch-all of its own.
class looks_at_everything : public tavik::detail::translate_exception_base {
 public:
  explicit looks_at_everything(tavik::scoped_ptr<translate_exception_base>& holder)
      : translate_exception_base(holder) {}
  int operator()(tavik::unit_test::callback0<int> const& run) override {
    try {
      return next ? (*next)(run) : run();
    } catch (...) {
      static_cast<void>(tavik::current_exception_cast<tavik::exception const>());
      throw;
    }
  }
};

TEST(ThreadEnd, PassesATranslatorThatCastsTheCurrentException) {
  thread_state state;
  state.monitor.translator_chain.reset(new looks_at_everything(state.monitor.translator_chain));
  state.body = &end_this_thread;
  EXPECT_EQ(run_and_join(state, [](pthread_t) {}), &exit_value);
  expect_only_the_thread_ended(state);
}

#if !defined(_WIN32)
// An exception of another language's runtime, raised through the unwinder
// as glibc raises its own: it is none of the C++ runtime's to convert.
bool foreign_deleted = false;
_Unwind_Exception foreign;

TEST(ForeignException, PassesTheMonitorUnchanged) {
  // "OTHER", a class of no C++ runtime; ARM's unwinder keeps it as bytes.
  std::memcpy(&foreign.exception_class, "OTHER\0\0", sizeof foreign.exception_class);
  foreign.exception_cleanup = [](_Unwind_Reason_Code, _Unwind_Exception*) {
    foreign_deleted = true;
  };
  tavik::execution_monitor monitor;
  bool passed_unchanged = false;
  try {
    monitor.execute([]() -> int {
      _Unwind_RaiseException(&foreign);
      return 0;
    });
  } catch (tavik::execution_exception const&) {
  } catch (...) {
    passed_unchanged = !std::current_exception();
  }
  EXPECT_TRUE(passed_unchanged);
  EXPECT_TRUE(foreign_deleted);  // by the handler that took it, as it ended
}
#endif

}  // namespace
