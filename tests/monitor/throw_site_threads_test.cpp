// Many threads converting at once, each from its own depth: every record's
// facts must be those of the thread that made it. Built with
// -fsanitize=thread it also proves the captures share no data.
#include "monitor/thrower_module.hpp"
#include "support/skip_policy.hpp"
#include "support/thread_outcomes.hpp"

#include <tavik/execution_monitor.hpp>
#include <tavik/throw_site.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

constexpr int thread_count = 16;
constexpr int runs_per_thread = 200;

// The recursion's frames at the top of the facts: one more than the depth
// asked for, the thrower's own.
std::size_t leading_frames_in(vexlo_test::thrower_module const& module,
                              tavik::throw_site const& site) {
  std::size_t count = 0;
  while (count < site.frame_count && module.function_at(site.frames[count]) == "vexlo_thrower_deep")
    ++count;
  return count;
}

TEST(ThrowSiteThreads, EachThreadReadsTheFactsOfItsOwnThrow) {
  if (vexlo_test::search_walk_stops_short()) GTEST_SKIP() << vexlo_test::no_thrower_frames;
  vexlo_test::thrower_module const module;
  ASSERT_TRUE(module.loaded()) << VEXLO_THROWER_MODULE;
  vexlo_test::expect_every_thread_right(
      thread_count, runs_per_thread, [&module](int t, vexlo_test::thread_outcome& outcome) {
        tavik::execution_monitor monitor;
        for (int run = 0; run < runs_per_thread; ++run) {
          int const depth = (t + run) % 20;
          try {
            monitor.execute([&module, depth] { return module.deep(depth); });
          } catch (tavik::execution_exception const& e) {
            tavik::throw_site const* const site = tavik::find_throw_site(e);
            std::size_t const leading = site ? leading_frames_in(module, *site) : 0;
            outcome.note(leading == static_cast<std::size_t>(depth) + 1, [&] {
              return "depth " + std::to_string(depth) + ": " + std::to_string(leading) +
                     " frames of the recursion";
            });
          }
        }
      });
}

}  // namespace
