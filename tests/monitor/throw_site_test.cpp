// The facts that find_throw_site gives for a converted exception: where it
// was thrown, what it was, and for which records there are none.
#include "monitor/thrower_module.hpp"
#include "support/record.hpp"
#include "support/skip_policy.hpp"
#include "support/throwing_cases.hpp"

#include <tavik/execution_monitor.hpp>
#include <tavik/throw.hpp>
#include <tavik/throw_site.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

using tavik::execution_exception;
using tavik::execution_monitor;
using tavik::throw_site;
using vexlo_test::text;
using vexlo_test::thrower_module;

thrower_module const& module() {
  static thrower_module const loaded;
  return loaded;
}

// A copy of the facts of the record that a run makes, read on this thread
// before anything else converts.
struct observed {
  bool failed = false;
  bool found = false;
  std::string message;
  std::string type;
  std::vector<std::string> names;  // the module's function of each frame, or ""
  std::size_t frame_count = 0;
  bool frames_cut = false;
  bool rethrown = false;
};

observed observe(execution_monitor& monitor, std::function<int()> const& body) {
  observed seen;
  try {
    monitor.execute(body);
  } catch (execution_exception const& e) {
    seen.failed = true;
    seen.message = text(e.what());
    throw_site const* const site = tavik::find_throw_site(e);
    if (!site) return seen;
    seen.found = true;
    seen.type = text(site->type);
    seen.frame_count = site->frame_count;
    seen.frames_cut = site->frames_cut;
    seen.rethrown = site->rethrown;
    for (std::size_t i = 0; i < site->frame_count; ++i)
      seen.names.push_back(module().function_at(site->frames[i]));
  }
  return seen;
}

observed observe(std::function<int()> const& body) {
  execution_monitor monitor;
  return observe(monitor, body);
}

std::string joined(std::vector<std::string> const& names) {
  std::string all;
  for (std::string const& name : names) all += (name.empty() ? "?" : name) + " ";
  return all;
}

// The index of the first frame in `name`, or names.size().
std::size_t first_of(std::vector<std::string> const& names, std::string const& name) {
  std::size_t i = 0;
  while (i < names.size() && names[i] != name) ++i;
  return i;
}

// The runtime's own frames between the throw and the thrower's: its
// function that raises a standard exception, and the standard library's
// function that calls it (std::stoi is one in libc++).
constexpr std::size_t runtime_frames_before_the_thrower = 3;

class ThrowSite : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(module().loaded()) << VEXLO_THROWER_MODULE; }
};

TEST_F(ThrowSite, StoiThreeCallsDeepShowsTheCallerAmongTheFirstFrames) {
  if (vexlo_test::search_walk_stops_short()) GTEST_SKIP() << vexlo_test::no_thrower_frames;
  observed const seen = observe([] { return module().one("not a number"); });
  ASSERT_TRUE(seen.found) << seen.message;
  EXPECT_EQ(seen.message.rfind("std::invalid_argument: ", 0), 0u) << seen.message;
  EXPECT_EQ(seen.type, "std::invalid_argument");
  std::size_t const parse = first_of(seen.names, "vexlo_thrower_parse");
  ASSERT_LE(parse, runtime_frames_before_the_thrower) << joined(seen.names);
  ASSERT_LT(parse + 2, seen.names.size()) << joined(seen.names);
  EXPECT_EQ(seen.names[parse + 1], "vexlo_thrower_two") << joined(seen.names);
  EXPECT_EQ(seen.names[parse + 2], "vexlo_thrower_one") << joined(seen.names);
  EXPECT_FALSE(seen.frames_cut) << joined(seen.names);
  EXPECT_FALSE(seen.rethrown);
}

TEST_F(ThrowSite, AThrowAHundredFramesDeepIsCutAtThirtyTwo) {
  if (vexlo_test::search_walk_stops_short()) GTEST_SKIP() << vexlo_test::no_thrower_frames;
  observed const seen = observe([] { return module().deep(100); });
  ASSERT_TRUE(seen.found) << seen.message;
  EXPECT_EQ(seen.frame_count, throw_site::max_frames);
  EXPECT_TRUE(seen.frames_cut);
  // The thrower first: all that fits are the recursion's frames.
  for (std::size_t i = 0; i < seen.names.size(); ++i)
    EXPECT_EQ(seen.names[i], "vexlo_thrower_deep") << i << ": " << joined(seen.names);
}

TEST_F(ThrowSite, AShallowThrowKeepsEveryFrameUncut) {
  if (vexlo_test::search_walk_stops_short()) GTEST_SKIP() << vexlo_test::no_thrower_frames;
  // Ten frames of recursion and the callable's: far fewer than 32.
  observed const seen = observe([] { return module().deep(9); });
  ASSERT_TRUE(seen.found);
  EXPECT_LT(seen.frame_count, throw_site::max_frames) << joined(seen.names);
  EXPECT_FALSE(seen.frames_cut);
  // Exactly the ten levels, the thrower first; what follows (the callable's
  // frames, where its calls are no jumps) is no level of the recursion.
  std::size_t levels = 0;
  while (levels < seen.names.size() && seen.names[levels] == "vexlo_thrower_deep") ++levels;
  EXPECT_EQ(levels, 10u) << joined(seen.names);
}

// The limit by its documented number: a stack of exactly 32 frames below the
// monitor is kept whole, one of 33 is cut to 32. The frames under the
// recursion (the callable's) are counted on a shallow throw of the same
// callable first.
observed observe_depth(int depth) {
  return observe([depth] { return module().deep(depth); });
}

TEST_F(ThrowSite, ThirtyTwoFramesAreKeptWholeAndTheThirtyThirdIsCut) {
  if (vexlo_test::search_walk_stops_short()) GTEST_SKIP() << vexlo_test::no_thrower_frames;
  observed const shallow = observe_depth(3);
  ASSERT_TRUE(shallow.found) << shallow.message;
  ASSERT_FALSE(shallow.frames_cut) << joined(shallow.names);
  // deep(n) throws n + 1 levels down.
  ASSERT_GE(shallow.frame_count, 4u) << joined(shallow.names);
  std::size_t const below = shallow.frame_count - 4;
  ASSERT_LT(below, 28u) << joined(shallow.names);
  int const levels = static_cast<int>(32 - below);

  observed const whole = observe_depth(levels - 1);
  EXPECT_EQ(whole.frame_count, 32u) << joined(whole.names);
  EXPECT_FALSE(whole.frames_cut) << joined(whole.names);
  EXPECT_EQ(first_of(whole.names, ""), static_cast<std::size_t>(levels)) << joined(whole.names);

  observed const one_more = observe_depth(levels);
  EXPECT_EQ(one_more.frame_count, 32u) << joined(one_more.names);
  EXPECT_TRUE(one_more.frames_cut) << joined(one_more.names);
  // The thrower's end is kept: every level of the recursion that fits.
  EXPECT_EQ(first_of(one_more.names, ""), std::min<std::size_t>(levels + 1, 32))
      << joined(one_more.names);
}

TEST_F(ThrowSite, ARethrowBelowTheMonitorShowsTheRethrowingFunction) {
  if (vexlo_test::search_walk_stops_short()) GTEST_SKIP() << vexlo_test::no_thrower_frames;
  // The first search ended at the catch-all below: by the rethrow's search
  // the first thrower's frames are unwound.
  observed const seen = observe([] { return module().rethrow("not a number"); });
  ASSERT_TRUE(seen.found);
  std::size_t const rethrow = first_of(seen.names, "vexlo_thrower_rethrow");
  EXPECT_LE(rethrow, runtime_frames_before_the_thrower) << joined(seen.names);
  EXPECT_EQ(first_of(seen.names, "vexlo_thrower_parse"), seen.names.size()) << joined(seen.names);
  EXPECT_TRUE(seen.rethrown);
}

// std::rethrow_exception (as std::future::get does) is a rethrow too; a
// new exception thrown in a handler is not.
TEST_F(ThrowSite, AHeldExceptionThrownAgainIsARethrow) {
  if (vexlo_test::search_walk_stops_short()) GTEST_SKIP() << vexlo_test::no_thrower_frames;
  observed const again = observe([]() -> int {
    std::exception_ptr held;
    try {
      return module().one("not a number");
    } catch (...) {
      held = std::current_exception();
    }
    std::rethrow_exception(held);
  });
  ASSERT_TRUE(again.found) << again.message;
  EXPECT_EQ(again.type, "std::invalid_argument");
  EXPECT_TRUE(again.rethrown);
  EXPECT_EQ(first_of(again.names, "vexlo_thrower_parse"), again.names.size())
      << joined(again.names);

  observed const replaced = observe([]() -> int {
    try {
      return module().one("not a number");
    } catch (...) {
      throw std::runtime_error("replaced");
    }
  });
  ASSERT_TRUE(replaced.found) << replaced.message;
  EXPECT_FALSE(replaced.rethrown);
}

TEST_F(ThrowSite, AnExceptionThrownInATranslatorShowsTheTranslatorsThrow) {
  struct unrelated {};
  execution_monitor monitor;
  tavik::register_exception_translator<unrelated>(
      monitor, [](unrelated const&) -> int { return module().one("still not a number"); });
  observed const seen = observe(monitor, []() -> int { throw unrelated(); });
  ASSERT_TRUE(seen.found) << seen.message;
  EXPECT_LE(first_of(seen.names, "vexlo_thrower_parse"), runtime_frames_before_the_thrower)
      << joined(seen.names);
}

TEST_F(ThrowSite, AnExceptionCaughtBelowLeavesNoTraceInTheNextRecord) {
  observed const seen = observe([] {
    try {
      module().deep(40);
    } catch (std::runtime_error const&) {
    }
    return module().one("x");
  });
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(first_of(seen.names, "vexlo_thrower_deep"), seen.names.size()) << joined(seen.names);
  EXPECT_LE(first_of(seen.names, "vexlo_thrower_parse"), runtime_frames_before_the_thrower);
}

TEST_F(ThrowSite, ARecordKeepsItsFactsAfterItsThreadHasEnded) {
  if (vexlo_test::search_walk_stops_short()) GTEST_SKIP() << vexlo_test::no_thrower_frames;
  // The record leaves its thread as a copy; the thread ends before the
  // facts are read here.
  std::optional<execution_exception> kept;
  std::thread([&kept] {
    execution_monitor monitor;
    try {
      monitor.execute([] { return module().deep(5); });
    } catch (execution_exception const& e) {
      kept.emplace(e);
    }
  }).join();
  ASSERT_TRUE(kept);
  throw_site const* const site = tavik::find_throw_site(*kept);
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(text(kept->what()), "std::runtime_error: deep enough");
  EXPECT_EQ(text(site->type), "std::runtime_error");
  std::size_t levels = 0;
  while (levels < site->frame_count &&
         module().function_at(site->frames[levels]) == "vexlo_thrower_deep")
    ++levels;
  EXPECT_EQ(levels, 6u);
}

// The record that a failing run makes, kept.
execution_exception record_of_failure(std::function<int()> const& body) {
  execution_monitor monitor;
  try {
    monitor.execute(body);
  } catch (execution_exception const& e) {
    return e;
  }
  throw std::logic_error("the run made no record");
}

std::string type_found(execution_exception const& record) {
  throw_site const* const site = tavik::find_throw_site(record);
  return site ? text(site->type) : "(none)";
}

// The next conversion on the thread writes elsewhere; the one after it
// rewrites the record's buffer, with a message of another length here.
TEST(ThrowSiteRecords, TheConversionAfterNextOfAnotherLengthLeavesTheRecordWithoutFacts) {
  execution_exception const first =
      record_of_failure([]() -> int { throw std::out_of_range("first"); });
  EXPECT_EQ(type_found(first), "std::out_of_range");
  execution_exception const second =
      record_of_failure([]() -> int { throw std::length_error("second"); });
  EXPECT_EQ(type_found(first), "std::out_of_range");
  EXPECT_EQ(type_found(second), "std::length_error");
  execution_exception const third =
      record_of_failure([]() -> int { throw std::range_error("a longer third one"); });
  EXPECT_EQ(type_found(third), "std::range_error");
  EXPECT_EQ(type_found(first), "(none)");
  EXPECT_EQ(type_found(second), "std::length_error");
}

// A message cut to its 510 characters is still the conversion's own: its
// facts are found, as for any shorter one.
TEST(ThrowSiteRecords, ARecordWhoseMessageWasCutAt510HasItsFacts) {
  // "std::runtime_error: " is 20 characters.
  for (std::size_t length : {509u, 510u, 511u, 600u}) {
    std::string const what(length - 20, 'm');
    execution_exception const record =
        record_of_failure([&what]() -> int { throw std::runtime_error(what); });
    EXPECT_EQ(text(record.what()).size(), length < 510 ? length : 510u) << length;
    EXPECT_EQ(type_found(record), "std::runtime_error") << length;
  }
}

// Records that carry a conversion's message but not all that it made:
// another conversion's facts are never theirs.
TEST(ThrowSiteRecords, ARecordIsAnsweredItsOwnFactsOrNone) {
  struct case_ {
    char const* name;
    std::function<std::string(execution_exception const&)> seen;
    std::string expected;
  };
  using location = execution_exception::location;
  case_ const cases[] = {
      {"the next conversion, of the same length",
       [](execution_exception const& first) {
         execution_exception const next =
             record_of_failure([]() -> int { throw std::length_error("1234567"); });
         EXPECT_EQ(text(next.what()).size(), text(first.what()).size());
         EXPECT_EQ(type_found(next), "std::length_error");
         return type_found(first);
       },
       "std::out_of_range"},
      {"its text under another code",
       [](execution_exception const& first) {
         return type_found(
             execution_exception(execution_exception::error_code(7), first.what(), first.where()));
       },
       "(none)"},
      {"its text at another file",
       [](execution_exception const& first) {
         return type_found(execution_exception(first.code(), first.what(),
                                               location("elsewhere.cpp", 0, nullptr)));
       },
       "(none)"},
      {"its text at another line",
       [](execution_exception const& first) {
         return type_found(
             execution_exception(first.code(), first.what(), location(nullptr, 12, nullptr)));
       },
       "(none)"},
      {"its text in a named function",
       [](execution_exception const& first) {
         return type_found(
             execution_exception(first.code(), first.what(), location(nullptr, 0, "f")));
       },
       "(none)"},
      {"its text, cut short",
       [](execution_exception const& first) {
         tavik::unit_test::const_string const all = first.what();
         return type_found(execution_exception(
             first.code(), tavik::unit_test::const_string(all.begin(), all.end() - 1),
             first.where()));
       },
       "(none)"},
      {"a copy of it",
       [](execution_exception const& first) { return type_found(execution_exception(first)); },
       "std::out_of_range"},
  };
  for (case_ const& c : cases) {
    // "std::out_of_range: 1234567" and "std::length_error: 1234567" are of
    // one length.
    execution_exception const first =
        record_of_failure([]() -> int { throw std::out_of_range("1234567"); });
    EXPECT_EQ(c.seen(first), c.expected) << c.name;
  }
}

TEST_F(ThrowSite, WithoutTheCaptureTheTypeStaysAndTheFramesGo) {
  execution_monitor monitor;
  monitor.capture_throw_site = false;
  observed const seen = observe(monitor, [] { return module().one("x"); });
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.type, "std::invalid_argument");
  EXPECT_EQ(seen.frame_count, 0u);
  EXPECT_FALSE(seen.frames_cut);
}

TEST_F(ThrowSite, TheCaptureFollowsTheSettingFromRunToRun) {
  if (vexlo_test::search_walk_stops_short()) GTEST_SKIP() << vexlo_test::no_thrower_frames;
  execution_monitor monitor;
  monitor.capture_throw_site = false;
  EXPECT_EQ(observe(monitor, [] { return module().deep(3); }).frame_count, 0u);
  monitor.capture_throw_site = true;
  EXPECT_GE(observe(monitor, [] { return module().deep(3); }).frame_count, 4u);
}

namespace own {
struct derived_range_error : std::out_of_range {
  derived_range_error() : std::out_of_range("derived") {}
};
template <typename T>
struct odd_kind {
  T value;
};
}  // namespace own

// The real type of a standard row's object, of a class the rows do not
// know, and the chain of a nested throw, through the public lookup.
TEST(ThrowSiteTypes, RecordsNameTheRealTypeAndTheChain) {
  struct named_case {
    char const* name;
    std::function<int()> body;
    std::string message;
    std::string type;
  };
  named_case const cases[] = {
      {"derived", []() -> int { throw own::derived_range_error(); }, "std::out_of_range: derived",
       "(anonymous namespace)::own::derived_range_error"},
      {"unknown kind", []() -> int { throw own::odd_kind<long>{3}; }, "unknown type",
       "(anonymous namespace)::own::odd_kind<long>"},
      {"std::string", []() -> int { throw std::string("text"); }, "std::string: text",
#if defined(_LIBCPP_VERSION)
       "std::__1::basic_string<char, std::__1::char_traits<char>, std::__1::allocator<char> >"},
#else
       "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >"},
#endif
  };
  for (named_case const& c : cases) {
    observed const seen = observe(c.body);
    ASSERT_TRUE(seen.found) << c.name;
    EXPECT_EQ(seen.message, c.message) << c.name;
    EXPECT_EQ(seen.type, c.type) << c.name;
  }
}

TEST(ThrowSiteTypes, ANestedThrowShowsBothLevels) {
  execution_monitor monitor;
  try {
    monitor.execute([]() -> int {
      try {
        throw std::invalid_argument("the cause");
      } catch (...) {
        std::throw_with_nested(std::runtime_error("the failure"));
      }
    });
    FAIL() << "the run returned";
  } catch (execution_exception const& e) {
    EXPECT_EQ(text(e.what()), "std::runtime_error: the failure");
    throw_site const* const site = tavik::find_throw_site(e);
    ASSERT_NE(site, nullptr);
    EXPECT_FALSE(site->type_cut);
    // The outer object is of a class the runtime makes, derived from both.
    EXPECT_NE(text(site->type).find("std::runtime_error"), std::string::npos) << text(site->type);
    ASSERT_EQ(site->cause_count, 1u);
    EXPECT_FALSE(site->causes_cut);
    EXPECT_EQ(text(site->causes[0].type), "std::invalid_argument");
    EXPECT_EQ(text(site->causes[0].text), "the cause");
    EXPECT_FALSE(site->causes[0].text_cut);
  }
}

// The frames of the record that the last talkative what() made.
std::vector<void const*> inner_frames;

// An exception whose what() runs monitored code that fails, as a what()
// that logs or formats through the program's own code might.
struct talkative : std::runtime_error {
  using std::runtime_error::runtime_error;
  char const* what() const noexcept override {
    try {
      execution_monitor().execute([]() -> int { throw std::invalid_argument("inside what()"); });
    } catch (execution_exception const& e) {
      throw_site const* const site = tavik::find_throw_site(e);
      inner_frames.assign(site ? site->frames : nullptr,
                          site ? site->frames + site->frame_count : nullptr);
    }
    return std::runtime_error::what();
  }
};

template <typename Outer, typename Cause>
[[noreturn]] [[gnu::noinline]] void throw_nested(char const* outer, char const* cause) {
  try {
    throw Cause(cause);
  } catch (...) {
    std::throw_with_nested(Outer(outer));
  }
}

// Whatever the what() of the exception or of its cause runs, the record is
// made of the exception's own text, type, frames and cause.
TEST(ThrowSiteTypes, AWhatThatRunsMonitoredCodeLeavesTheRecordItsOwn) {
  if (vexlo_test::search_walk_stops_short()) GTEST_SKIP() << vexlo_test::no_thrower_frames;
  struct case_ {
    char const* name;
    std::function<int()> body;
    bool nested_type;  // the runtime's class nesting it, or talkative itself
    std::string cause_type;
  };
  case_ const cases[] = {
      {"its cause's what()",
       []() -> int { throw_nested<std::runtime_error, talkative>("the failure", "the cause"); },
       true, "(anonymous namespace)::talkative"},
      {"its own what()",
       []() -> int { throw_nested<talkative, std::logic_error>("the failure", "the cause"); }, true,
       "std::logic_error"},
      {"both", []() -> int { throw_nested<talkative, talkative>("the failure", "the cause"); },
       true, "(anonymous namespace)::talkative"},
      {"its own what(), no cause", []() -> int { throw talkative("the failure"); }, false, ""},
  };
  for (case_ const& c : cases) {
    inner_frames.clear();
    execution_exception const record = record_of_failure(c.body);
    EXPECT_EQ(text(record.what()), "std::runtime_error: the failure") << c.name;
    throw_site const* const site = tavik::find_throw_site(record);
    ASSERT_NE(site, nullptr) << c.name;
    std::string const type = text(site->type);
    EXPECT_EQ(type.find("invalid_argument"), std::string::npos) << c.name << ": " << type;
    if (c.nested_type)
      EXPECT_NE(type.find("ested"), std::string::npos) << c.name << ": " << type;
    else
      EXPECT_EQ(type, "(anonymous namespace)::talkative") << c.name;
    // The inner run's record was made, and had frames of its own.
    EXPECT_FALSE(inner_frames.empty()) << c.name;
    std::vector<void const*> const frames(site->frames, site->frames + site->frame_count);
    EXPECT_FALSE(frames.empty()) << c.name;
    EXPECT_NE(frames, inner_frames) << c.name;
    ASSERT_EQ(site->cause_count, c.cause_type.empty() ? 0u : 1u) << c.name;
    if (c.cause_type.empty()) continue;
    EXPECT_EQ(text(site->causes[0].type), c.cause_type) << c.name;
    EXPECT_EQ(text(site->causes[0].text), "the cause") << c.name;
  }
}

// The innermost record's message, as the what() below saw it.
std::string innermost_message;

// A cause whose what() runs monitored code whose exception has a cause
// whose what() runs monitored code again: three conversions at once on one
// thread, where a thread has two buffers.
struct twice_talkative : std::runtime_error {
  using std::runtime_error::runtime_error;
  char const* what() const noexcept override {
    try {
      execution_monitor().execute([]() -> int {
        throw_nested<std::runtime_error, talkative_recording>("the middle", "its cause");
      });
    } catch (execution_exception const& e) {
      middle_message = text(e.what());
    }
    return std::runtime_error::what();
  }

  struct talkative_recording : std::runtime_error {
    using std::runtime_error::runtime_error;
    char const* what() const noexcept override {
      try {
        execution_monitor().execute([]() -> int { throw std::invalid_argument("innermost"); });
      } catch (execution_exception const& e) {
        innermost_message = text(e.what());
        EXPECT_EQ(tavik::find_throw_site(e), nullptr);
      }
      return std::runtime_error::what();
    }
  };

  static std::string middle_message;
};
std::string twice_talkative::middle_message;

// The two outer records keep their own; the third gets the built-in text.
TEST(ThrowSiteTypes, AThirdConversionAtOnceOnAThreadGetsTheBuiltInMessage) {
  execution_exception const record = record_of_failure(
      []() -> int { throw_nested<std::runtime_error, twice_talkative>("the outer", "the cause"); });
  EXPECT_EQ(text(record.what()), "std::runtime_error: the outer");
  EXPECT_EQ(twice_talkative::middle_message, "std::runtime_error: the middle");
  EXPECT_EQ(innermost_message, "uncaught exception, system error or abort requested");
  throw_site const* const site = tavik::find_throw_site(record);
  ASSERT_NE(site, nullptr);
  ASSERT_EQ(site->cause_count, 1u);
  EXPECT_EQ(text(site->causes[0].text), "the cause");
}

TEST(ThrowSiteSettings, AMonitorStartsCapturingAndNotBreaking) {
  execution_monitor const monitor;
  EXPECT_TRUE(monitor.capture_throw_site);
  EXPECT_FALSE(monitor.break_at_throw_site);
}

TEST(ThrowSiteRecords, RecordsNotMadeByAConversionHaveNoFacts) {
  char const message[] = "made by the caller";
  execution_exception const own(execution_exception::uncaught_exception_error, message,
                                execution_exception::location(nullptr, 0, nullptr));
  EXPECT_EQ(tavik::find_throw_site(own), nullptr);

  // A record thrown through a monitor passes unchanged, and still has none.
  execution_monitor monitor;
  observed const passed = observe(monitor, [&own]() -> int { throw own; });
  ASSERT_TRUE(passed.failed);
  EXPECT_EQ(passed.message, message);
  EXPECT_FALSE(passed.found);
}

TEST(ThrowSiteRecords, AnInnerMonitorsRecordKeepsTheInnerFactsThroughTheOuter) {
  execution_monitor outer;
  observed const seen = observe(outer, [] {
    execution_monitor inner;
    return inner.execute([]() -> int { throw std::out_of_range("inner"); });
  });
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.message, "std::out_of_range: inner");
  EXPECT_EQ(seen.type, "std::out_of_range");
}

// Every row's record stays byte for byte what it is, whatever the settings;
// the location of a standard exception's tavik::exception part is found
// with the capture off as well.
class ThrowSiteSettingsRecords : public testing::TestWithParam<vexlo_test::any_throwing_case> {};

TEST_P(ThrowSiteSettingsRecords, EverySettingGivesTheRowsRecord) {
  for (bool capture : {false, true}) {
    for (bool brk : {false, true}) {
      execution_monitor monitor;
      monitor.capture_throw_site = capture;
      monitor.break_at_throw_site = brk;  // no debugger: never breaks
      std::optional<vexlo_test::record> const r = vexlo_test::record_of_run(monitor, [&] {
        GetParam().raise();
        return 0;
      });
      EXPECT_EQ(r, GetParam().expected) << "capture " << capture << ", break " << brk;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllRows, ThrowSiteSettingsRecords,
                         testing::ValuesIn(vexlo_test::all_throwing_cases()),
                         [](testing::TestParamInfo<vexlo_test::any_throwing_case> const& info) {
                           return info.param.name;
                         });

// Each level nests the one thrown before it; the innermost is "level 1".
[[noreturn]] void throw_levels(int left) {
  if (left == 1) throw std::invalid_argument("level 1");
  try {
    throw_levels(left - 1);
  } catch (...) {
    std::throw_with_nested(std::runtime_error("level " + std::to_string(left)));
  }
}

// The limit by its documented number: 8 nested levels are kept; of 9 or
// more, the 7 outermost and the innermost, the root, with the cut marked.
TEST(ThrowSiteTypes, EightCausesAreKeptAndPastThemTheRootIsKept) {
  for (int nested : {8, 9, 20}) {
    execution_exception const record =
        record_of_failure([nested]() -> int { throw_levels(nested + 1); });
    throw_site const* const site = tavik::find_throw_site(record);
    ASSERT_NE(site, nullptr) << nested;
    EXPECT_EQ(text(record.what()), "std::runtime_error: level " + std::to_string(nested + 1));
    ASSERT_EQ(site->cause_count, 8u) << nested;
    EXPECT_EQ(site->causes_cut, nested > 8) << nested;
    for (std::size_t i = 0; i < 7; ++i)
      EXPECT_EQ(text(site->causes[i].text), "level " + std::to_string(nested - int(i)))
          << nested << ", cause " << i;
    EXPECT_EQ(text(site->causes[7].text), "level 1") << nested;
    EXPECT_EQ(text(site->causes[7].type), "std::invalid_argument") << nested;
  }
}

// A cause thrown with TAVIK_THROW: the type it was given, and its place.
TEST(ThrowSiteTypes, ALocatedCauseNamesItsTypeAndPlace) {
  unsigned int const throw_line = __LINE__ + 3;
  execution_exception const record = record_of_failure([]() -> int {
    try {
      TAVIK_THROW(std::out_of_range("index 7"));
    } catch (...) {
      std::throw_with_nested(std::runtime_error("outer"));
    }
  });
  throw_site const* const site = tavik::find_throw_site(record);
  ASSERT_NE(site, nullptr);
  ASSERT_EQ(site->cause_count, 1u);
  throw_site::cause const& cause = site->causes[0];
  EXPECT_EQ(text(cause.type), "std::out_of_range");
  EXPECT_EQ(text(cause.text), "index 7");
  EXPECT_EQ(text(cause.file), __FILE__);
  EXPECT_EQ(cause.line, throw_line);
  EXPECT_EQ(text(cause.function), "operator()");

  // The thrown object itself is named by its type the same way.
  execution_exception const located =
      record_of_failure([]() -> int { TAVIK_THROW(std::out_of_range("index 8")); });
  throw_site const* const thrown = tavik::find_throw_site(located);
  ASSERT_NE(thrown, nullptr);
  EXPECT_EQ(text(thrown->type), "std::out_of_range");
}

}  // namespace

// Types whose demangled names are as long as the tests need:
// "cut_test::named<1, 1, ..., 1, L>", 78 ones and the last value.
namespace cut_test {
template <int... values>
struct named {};
template <int last, std::size_t... ones>
named<(static_cast<void>(ones), 1)..., last> name_of(std::index_sequence<ones...>);
template <int last>
using named_ending_in = decltype(name_of<last>(std::make_index_sequence<78>()));

std::string spelled(char const* last) {
  std::string name = "cut_test::named<";
  for (int i = 0; i < 78; ++i) name += "1, ";
  return name + last + ">";
}

// A type whose mangling the demangler does not read (a vector of floats
// among its arguments): it is shown mangled, as long as the mangling is.
typedef float float4 __attribute__((vector_size(16)));
template <typename T, int... values>
struct odd {};
template <int last, std::size_t... ones>
odd<float4, (static_cast<void>(ones), 1)..., last> odd_name_of(std::index_sequence<ones...>);
template <int last>
using odd_ending_in = decltype(odd_name_of<last>(std::make_index_sequence<56>()));
}  // namespace cut_test

namespace {

template <typename Cause>
[[noreturn]] void nest_in_logic_error(Cause const& cause) {
  try {
    throw cause;
  } catch (...) {
    std::throw_with_nested(std::logic_error("outer"));
  }
}

// The limit by its documented number: a type name or a cause's text of 255
// characters is kept whole, one of 256 is cut to 255, a name ending in
// "...".
TEST(ThrowSiteTypes, TypesAndTextsOf255CharactersAreKeptAnd256AreCut) {
  ASSERT_EQ(cut_test::spelled("1000").size(), 255u);
  ASSERT_EQ(cut_test::spelled("10000").size(), 256u);
  std::string const name_cut = cut_test::spelled("10000").substr(0, 252) + "...";

  execution_exception const type_255 =
      record_of_failure([]() -> int { throw cut_test::named_ending_in<1000>(); });
  throw_site const* site = tavik::find_throw_site(type_255);
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(text(site->type), cut_test::spelled("1000"));
  EXPECT_FALSE(site->type_cut);

  execution_exception const type_256 =
      record_of_failure([]() -> int { throw cut_test::named_ending_in<10000>(); });
  site = tavik::find_throw_site(type_256);
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(text(site->type), name_cut);
  EXPECT_TRUE(site->type_cut);

  // Shown mangled: whole at 255 characters, cut and marked at 256.
  std::string const mangled_255 = typeid(cut_test::odd_ending_in<1000>).name();
  std::string const mangled_256 = typeid(cut_test::odd_ending_in<10000>).name();
  ASSERT_EQ(mangled_255.size(), 255u) << mangled_255;
  ASSERT_EQ(mangled_256.size(), 256u) << mangled_256;
  execution_exception const odd_255 =
      record_of_failure([]() -> int { throw cut_test::odd_ending_in<1000>(); });
  site = tavik::find_throw_site(odd_255);
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(text(site->type), mangled_255);
  EXPECT_FALSE(site->type_cut);
  execution_exception const odd_256 =
      record_of_failure([]() -> int { throw cut_test::odd_ending_in<10000>(); });
  site = tavik::find_throw_site(odd_256);
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(text(site->type), mangled_256.substr(0, 252) + "...");
  EXPECT_TRUE(site->type_cut);

  struct cause_case {
    std::function<int()> body;
    std::string type;
    bool type_cut;
    std::string text;
    bool text_cut;
  };
  std::string const text_255(255, 't');
  cause_case const causes[] = {
      {[]() -> int { nest_in_logic_error(cut_test::named_ending_in<1000>()); },
       cut_test::spelled("1000"), false, "", false},
      {[]() -> int { nest_in_logic_error(cut_test::named_ending_in<10000>()); }, name_cut, true, "",
       false},
      {[]() -> int { nest_in_logic_error(cut_test::odd_ending_in<1000>()); }, mangled_255, false,
       "", false},
      {[]() -> int { nest_in_logic_error(cut_test::odd_ending_in<10000>()); },
       mangled_256.substr(0, 252) + "...", true, "", false},
      {[text_255]() -> int {
         throw_nested<std::logic_error, std::runtime_error>("outer", text_255.c_str());
       },
       "std::runtime_error", false, text_255, false},
      {[text_255]() -> int {
         throw_nested<std::logic_error, std::runtime_error>("outer", (text_255 + "u").c_str());
       },
       "std::runtime_error", false, text_255, true},
  };
  for (cause_case const& c : causes) {
    execution_exception const record = record_of_failure(c.body);
    site = tavik::find_throw_site(record);
    ASSERT_NE(site, nullptr) << c.type;
    ASSERT_EQ(site->cause_count, 1u) << c.type;
    EXPECT_EQ(text(site->causes[0].type), c.type);
    EXPECT_EQ(site->causes[0].type_cut, c.type_cut) << c.type;
    EXPECT_EQ(text(site->causes[0].text), c.text) << c.type;
    EXPECT_EQ(site->causes[0].text_cut, c.text_cut) << c.type;
  }
}

}  // namespace
