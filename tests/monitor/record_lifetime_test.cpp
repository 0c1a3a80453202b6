// Records kept after the thread that made them has ended, handed back the
// standard ways: a future's value, a future's exception, an exception_ptr.
// Each is read once its thread is gone, and again after other threads have
// converted. ctest runs this program with glibc's thread stack cache off, so
// that an ended thread's stack and thread-local storage are unmapped at once
// and a message left there faults on its first read.
#include "support/record.hpp"

#include <tavik/execution_monitor.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using tavik::execution_exception;
using vexlo_test::text;

// A text of a length and a letter of its own, so that another conversion's
// message shows in its characters or in where it ends.
std::string text_of(char letter, std::size_t length) {
  return std::string(length, letter) + " of " + letter;
}

// Runs a failing callable and lets its record leave.
int fail_with(std::string const& thrown) {
  tavik::execution_monitor monitor;
  return monitor.execute([&]() -> int { throw std::runtime_error(thrown); });
}

execution_exception record_of_failure(std::string const& thrown) {
  try {
    fail_with(thrown);
  } catch (execution_exception const& e) {
    return e;
  }
  throw std::logic_error("the run made no record");
}

// Conversions on 16 threads at once, each thread checking its own record,
// and one on this thread. Every one of these threads has ended on return.
void convert_elsewhere() {
  constexpr int thread_count = 16;
  std::vector<std::optional<vexlo_test::record>> seen(thread_count);
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([t, &seen] {
      seen[t] = vexlo_test::record_of(
          [t] { throw std::runtime_error(text_of(static_cast<char>('A' + t), 10u + t)); });
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < thread_count; ++t) {
    ASSERT_TRUE(seen[t]) << t;
    EXPECT_EQ(seen[t]->message,
              "std::runtime_error: " + text_of(static_cast<char>('A' + t), 10u + t));
  }
  EXPECT_EQ(vexlo_test::record_of([] { throw "on the reading thread"; })->message,
            "C string: on the reading thread");
}

struct handing_back {
  char const* name;
  // Makes a record of a failure with the given text on a thread of its own
  // and hands it back once that thread has ended.
  std::function<execution_exception(std::string const&)> hand_back;
};

handing_back const ways[] = {
    {"future_value",
     [](std::string const& thrown) {
       std::future<execution_exception> result =
           std::async(std::launch::async, [thrown] { return record_of_failure(thrown); });
       execution_exception const e = result.get();
       result = {};  // the state's end, which joins the thread where the runtime joins it
       return e;
     }},
    {"future_exception",
     [](std::string const& thrown) {
       std::future<int> result =
           std::async(std::launch::async, [thrown] { return fail_with(thrown); });
       result.wait();
       try {
         result.get();
       } catch (execution_exception const& e) {
         return e;
       }
       throw std::logic_error("the future holds no record");
     }},
    {"exception_ptr",
     [](std::string const& thrown) {
       std::exception_ptr caught;
       std::thread([&] {
         try {
           fail_with(thrown);
         } catch (...) {
           caught = std::current_exception();
         }
       }).join();
       try {
         std::rethrow_exception(caught);
       } catch (execution_exception const& e) {
         return e;
       }
       throw std::logic_error("the pointer holds no record");
     }},
};

TEST(RecordLifetime, MessageOutlivesTheThreadThatMadeIt) {
  char letter = 'a';
  for (handing_back const& way : ways) {
    // Long enough that the later, shorter messages could not hide in it.
    std::string const thrown = text_of(letter++, 300);
    std::string const expected = "std::runtime_error: " + thrown;
    execution_exception const e = way.hand_back(thrown);
    EXPECT_EQ(text(e.what()), expected) << way.name;
    convert_elsewhere();
    EXPECT_EQ(text(e.what()), expected) << way.name << ", after other threads converted";
  }
}

TEST(RecordLifetime, RecordsOfManyEndedThreadsStayApart) {
  // One after another, so that each thread's slot has been given back
  // before the next thread takes one.
  std::vector<execution_exception> kept;
  std::vector<std::string> expected;
  for (int t = 0; t < 40; ++t) {
    std::string const thrown = text_of(static_cast<char>('a' + t % 26), 20u + 7u * t);
    expected.push_back("std::runtime_error: " + thrown);
    std::optional<execution_exception> e;
    std::thread([&] { e = record_of_failure(thrown); }).join();
    kept.push_back(*e);
  }
  for (std::size_t t = 0; t < kept.size(); ++t) EXPECT_EQ(text(kept[t].what()), expected[t]) << t;
}

// More threads alive at once than the library keeps slots for in static
// storage, each handing its record back through a future; every message is
// read once all the threads have ended.
TEST(RecordLifetime, RecordsOfMoreLiveThreadsThanThePoolHoldsOutliveThem) {
  constexpr int thread_count = 160;
  std::atomic<int> converted{0};
  std::vector<std::future<execution_exception>> results;
  std::vector<std::string> expected;
  for (int t = 0; t < thread_count; ++t) {
    std::string const thrown = text_of(static_cast<char>('a' + t % 26), 10u + t);
    expected.push_back("std::runtime_error: " + thrown);
    results.push_back(std::async(std::launch::async, [thrown, &converted] {
      execution_exception const e = record_of_failure(thrown);
      // Alive, and holding what it converted in, until every thread has.
      ++converted;
      while (converted < thread_count) std::this_thread::yield();
      return e;
    }));
  }
  std::vector<execution_exception> kept;
  for (std::future<execution_exception>& result : results) kept.push_back(result.get());
  results.clear();  // joins the threads
  for (int t = 0; t < thread_count; ++t) EXPECT_EQ(text(kept[t].what()), expected[t]) << t;
}

}  // namespace
