// Many threads failing monitored runs at once, each with texts of its own:
// every record must carry the texts of the run that made it. Built with
// -fsanitize=thread it also proves the conversions share no data.
#include "support/located.hpp"
#include "support/record.hpp"
#include "support/thread_outcomes.hpp"

#include <tavik/execution_monitor.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int thread_count = 16;
constexpr int runs_per_thread = 2000;

// One run of the given kind; the record is read at once, on this thread.
void fail_and_check(tavik::execution_monitor& monitor, int kind, std::string const& text,
                    std::string const& file, std::string const& function,
                    vexlo_test::thread_outcome& outcome) {
  std::string expected;
  bool located = false;
  try {
    switch (kind) {
      case 0:
        expected = "C string: " + text;
        monitor.execute([&]() -> int { throw text.c_str(); });
        break;
      case 1:
        expected = "std::string: " + text;
        monitor.execute([&]() -> int { throw text; });
        break;
      case 2:
        expected = "std::out_of_range: " + text;
        monitor.execute([&]() -> int { throw std::out_of_range(text); });
        break;
      case 3:
        expected = "system_error produced by: " + text + ": " + std::strerror(EINVAL);
        monitor.execute([&]() -> int {
          errno = EINVAL;
          throw tavik::system_error(text.c_str());
        });
        break;
      default:
        expected = "std::runtime_error: " + text;
        located = true;
        monitor.execute([&]() -> int {
          throw vexlo_test::located<>({function.c_str(), file.c_str(), 1}, text);
        });
        break;
    }
    outcome.note(false, [&] { return "no record for: " + expected; });
  } catch (tavik::execution_exception const& e) {
    std::string got = vexlo_test::text(e.what());
    if (located) {
      got += " @" + vexlo_test::text(e.where().file) + ":" + vexlo_test::text(e.where().function);
      expected += " @" + file + ":" + function;
    }
    outcome.note(got == expected,
                 [&] { return "expected \"" + expected + "\", got \"" + got + "\""; });
  }
}

// `threads` threads that each make `runs` failing runs, all at once; each
// thread takes its report buffer with a clean run before the others start.
void run_together(int threads_at_once, int runs) {
  std::atomic<int> waiting{threads_at_once};
  vexlo_test::expect_every_thread_right(
      threads_at_once, runs, [runs, &waiting](int t, vexlo_test::thread_outcome& outcome) {
        // Texts of a length and a letter of this thread's own, so that a
        // message overwritten by another thread shows in its characters or
        // in where it ends.
        std::string const filler(static_cast<std::size_t>(3 + 29 * t % 200),
                                 static_cast<char>('a' + t % 26));
        std::string const file = "file_of_thread_" + std::to_string(t) + ".cpp";
        std::string const function = "function_of_thread_" + std::to_string(t);
        tavik::execution_monitor monitor;
        monitor.execute([] { return 0; });
        // Start together, so that the runs overlap.
        --waiting;
        while (waiting.load() > 0) std::this_thread::yield();
        for (int run = 0; run < runs; ++run) {
          std::string const text =
              filler + " thread " + std::to_string(t) + " run " + std::to_string(run);
          fail_and_check(monitor, run % 5, text, file, function, outcome);
        }
      });
}

TEST(ThreadStress, EveryRecordCarriesTheTextsOfItsOwnRun) {
  run_together(thread_count, runs_per_thread);
}

// More threads at once than the pool has static report slots: those that
// find none take slots of a block added to it, and all still keep apart.
TEST(ThreadStress, ThreadsBeyondThePoolKeepTheirTextsApart) { run_together(160, 100); }

}  // namespace
