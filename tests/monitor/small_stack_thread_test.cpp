// A conversion on a thread with the smallest stack the system lets a
// program ask for (PTHREAD_STACK_MIN, 16 KiB on Linux), where a plain throw
// and catch work. The stack is asked for as a user asks: glibc takes its
// own thread-local storage and the thread's descriptor out of it, so the
// conversion gets less than the number asked for. One that needs more runs
// into the guard page, and the program ends with SIGSEGV.
#include "support/record.hpp"
#include "support/skip_policy.hpp"

#include <tavik/execution_monitor.hpp>
#include <tavik/throw_site.hpp>

#include <gtest/gtest.h>

#include <pthread.h>

#include <climits>
#include <cstddef>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

using tavik::execution_exception;
using vexlo_test::text;

struct seen {
  bool failed = false;
  std::string message;
  bool found = false;
  std::size_t frame_count = 0;
  std::size_t cause_count = 0;
  std::string cause_text;
};

void* convert(void* result) {
  seen& out = *static_cast<seen*>(result);
  tavik::execution_monitor monitor;  // captures the throw site
  try {
    monitor.execute([]() -> int {
      try {
        throw std::invalid_argument("the cause");
      } catch (...) {
        std::throw_with_nested(std::runtime_error("the failure"));
      }
    });
  } catch (execution_exception const& e) {
    out.failed = true;
    out.message = text(e.what());
    if (tavik::throw_site const* const site = tavik::find_throw_site(e)) {
      out.found = true;
      out.frame_count = site->frame_count;
      out.cause_count = site->cause_count;
      if (site->cause_count > 0) out.cause_text = text(site->causes[0].text);
    }
  }
  return nullptr;
}

TEST(SmallStackThread, AConversionWithItsThrowSiteAndACauseFitsTheLeastStack) {
  if (vexlo_test::search_walk_stops_short()) GTEST_SKIP() << vexlo_test::no_thrower_frames;
  std::size_t const least = PTHREAD_STACK_MIN;
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, least), 0) << least;
  seen result;
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, &convert, &result), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);

  EXPECT_TRUE(result.failed);
  EXPECT_EQ(result.message, "std::runtime_error: the failure");
  ASSERT_TRUE(result.found);
  EXPECT_GT(result.frame_count, 0u);
  EXPECT_EQ(result.cause_count, 1u);
  EXPECT_EQ(result.cause_text, "the cause");
}

}  // namespace
