// The walk of the thrower's stack, on a stack of stand-ins: the frames it
// keeps start at the caller of the runtime's throw function and end above
// the conversion; where it finds no throw function it keeps them from its
// first frame on. A program of its own, since it sets the walk's ends.
#include "throw_site/stack_walk.hpp"

#include "system/loader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

using namespace tavik::detail;

pending_search taken;

// Each stand-in is a frame of its own, and none calls the next as its last
// act, so that no call becomes a jump.
[[gnu::noinline]] void answer() {
  capture_frames(taken);
  asm volatile("");
}
[[gnu::noinline]] void throw_function() {
  answer();
  asm volatile("");
}
[[gnu::noinline]] void thrower() {
  throw_function();
  asm volatile("");
}
[[gnu::noinline]] void conversion() {
  thrower();
  asm volatile("");
}

// Fills the stack below the caller with ones, where the walk's own state
// will lie: a field the walk leaves unset then reads as 1, not as the 0 a
// fresh stack holds.
[[gnu::noinline]] void paint_stack() {
  volatile std::size_t paint[4096];
  for (std::size_t i = 0; i < 4096; ++i) paint[i] = 1;
}

template <typename F>
void const* entry_of(F* function) {
  return tavik::system::code_of(reinterpret_cast<void const*>(function));
}

// The frames a walk from answer keeps, with the stand-in throw function
// known to it or not.
std::vector<void const*> walk_from_answer(bool throw_function_known) {
  walk_ends ends{};
  if (throw_function_known) ends.throw_functions[0] = entry_of(&throw_function);
  ends.converting_runs[0] = entry_of(&conversion);
  set_walk_ends(ends);
  taken = pending_search{};
  paint_stack();
  conversion();
  return std::vector<void const*>(taken.frames, taken.frames + taken.frame_count);
}

TEST(StackWalk, KeepsTheThrowersFramesDownToTheConversion) {
  std::vector<void const*> const kept = walk_from_answer(true);
  // Where the walk cannot reach the thrower, it keeps nothing rather than
  // the runtime's frames.
  std::size_t const expected = walk_reaches_thrower ? 1 : 0;
  EXPECT_EQ(kept.size(), expected);
  EXPECT_FALSE(taken.frames_cut);
  EXPECT_FALSE(taken.rethrown);
}

TEST(StackWalk, WithoutAThrowFunctionKeepsEveryFrameFromTheFirst) {
  if (!walk_reaches_thrower) {
    EXPECT_TRUE(walk_from_answer(false).empty());
    return;
  }
  std::vector<void const*> const thrower_only = walk_from_answer(true);
  std::vector<void const*> const every = walk_from_answer(false);
  // The answer's frame and the throw function's come first, on every
  // unwinder: where it hands each frame's callee with the address, the
  // walk starts at the unwinder's own frame, whose address is the answer's.
  std::size_t const before_thrower = 2;
  ASSERT_EQ(every.size(), thrower_only.size() + before_thrower);
  EXPECT_TRUE(std::equal(thrower_only.begin(), thrower_only.end(), every.begin() + before_thrower));
  EXPECT_FALSE(taken.frames_cut);
  // No throw function, so no rethrow either.
  EXPECT_FALSE(taken.rethrown);
}

}  // namespace
