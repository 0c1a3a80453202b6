// Many threads checking at once: what each thread saw, and the expectation
// that every thread made all its checks and none was wrong.
#ifndef VEXLO_TESTS_SUPPORT_THREAD_OUTCOMES_HPP
#define VEXLO_TESTS_SUPPORT_THREAD_OUTCOMES_HPP

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace vexlo_test {

// One thread's checks, of which only the first wrong one is described.
struct thread_outcome {
  int checked = 0;
  int wrong = 0;
  std::string first_wrong;

  template <typename Describe>
  void note(bool right, Describe const& describe) {
    ++checked;
    if (!right && wrong++ == 0) first_wrong = describe();
  }
};

// Runs body(thread_index, outcome) on `threads` threads at once and expects
// each to have noted `checks` checks, none of them wrong.
template <typename Body>
void expect_every_thread_right(int threads, int checks, Body const& body) {
  std::vector<thread_outcome> outcomes(static_cast<std::size_t>(threads));
  std::vector<std::thread> running;
  for (int t = 0; t < threads; ++t)
    running.emplace_back(
        [&body, &outcome = outcomes[static_cast<std::size_t>(t)], t] { body(t, outcome); });
  for (std::thread& thread : running) thread.join();
  for (int t = 0; t < threads; ++t) {
    thread_outcome const& outcome = outcomes[static_cast<std::size_t>(t)];
    EXPECT_EQ(outcome.checked, checks) << "thread " << t;
    EXPECT_EQ(outcome.wrong, 0) << "thread " << t << ", first: " << outcome.first_wrong;
  }
}

}  // namespace vexlo_test

#endif
