// The attach logic against a fake platform: each failure step, and what is
// never started or broken into.
#include "debug/attach.hpp"
#include "debug/platform.hpp"

#include <tavik/debug.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tavik::debug;

constexpr std::uintptr_t fake_event_value = 17;
constexpr std::uint32_t fake_pid = 4242;

std::vector<unsigned char> bytes(char const* text) {
  return std::vector<unsigned char>(text, text + std::strlen(text) + 1);
}

// A platform that does what its fields say and records what was asked of it:
// its attach makes the event, asks the logic for the command line, starts
// it and waits, as the native ones do.
class fake_platform final : public platform::services {
 public:
  // What the platform does.
  bool debugger_present = false;
  bool event_created = true;
  bool template_set = true;
  std::vector<unsigned char> stored = bytes("dbg -p %ld -e %ld");
  std::uintptr_t event_value = fake_event_value;
  bool start_succeeds = true;
  bool debugger_signals = true;
  // What the platform answers once the debugger has signalled.
  bool attached_after_signal = true;

  // What was asked of it.
  std::vector<std::string> calls;
  std::string started_command;

  bool called(char const* what) const {
    return std::find(calls.begin(), calls.end(), what) != calls.end();
  }

  bool debugger_attached() override {
    calls.push_back("attached?");
    return debugger_present;
  }

  bool read_debugger_template(unsigned char (&buffer)[command_line_capacity],
                              std::size_t* stored_size) override {
    calls.push_back("read template");
    if (!template_set) return false;
    EXPECT_LE(stored.size(), sizeof buffer);
    std::memcpy(buffer, stored.data(), stored.size());
    *stored_size = stored.size();
    return true;
  }

  std::uint32_t current_process_id() override { return fake_pid; }

  bool start_and_wait(platform::command_line_writer& writer) override {
    calls.push_back("create event");
    if (!event_created) return false;
    char command_line[command_line_capacity];
    bool signalled = false;
    if (writer.write(event_value, command_line)) {
      calls.push_back("start");
      if (start_succeeds) {
        started_command = command_line;
        calls.push_back("wait");
        if (debugger_signals) debugger_present = attached_after_signal;
        signalled = debugger_signals;
      }
    }
    calls.push_back("close event");
    return signalled;
  }

  void debug_break() override { calls.push_back("break"); }
};

TEST(Attach, SignalledDebuggerAnswersTrue) {
  fake_platform os;
  EXPECT_TRUE(attach_through(os, false));
  EXPECT_EQ(os.started_command, "dbg -p 4242 -e 17");
  // The template is read once the event exists, and only then.
  EXPECT_EQ(os.calls, (std::vector<std::string>{"attached?", "create event", "read template",
                                                "start", "wait", "close event"}));
}

TEST(Attach, BreaksOnlyWhenAskedAndOnlyAfterTheEventIsClosed) {
  fake_platform os;
  EXPECT_TRUE(attach_through(os, true));
  ASSERT_GE(os.calls.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(os.calls.end() - 3, os.calls.end()),
            (std::vector<std::string>{"close event", "attached?", "break"}));
}

// A debugger that signals and detaches at once is not there to take the
// break, which would end the process; it did attach, so the answer is true.
TEST(Attach, BreaksOnlyWhileTheDebuggerIsStillAttached) {
  struct situation {
    char const* name;
    bool break_after_attach;
    bool attached_after_signal;
    bool breaks;
  } const situations[] = {
      {"stays attached, break asked", true, true, true},
      {"detached, break asked", true, false, false},
      {"stays attached, no break asked", false, true, false},
  };
  for (situation const& s : situations) {
    SCOPED_TRACE(s.name);
    fake_platform os;
    os.attached_after_signal = s.attached_after_signal;
    EXPECT_TRUE(attach_through(os, s.break_after_attach));
    EXPECT_EQ(os.called("break"), s.breaks);
  }
}

TEST(Attach, DebuggerAlreadyAttachedAsksNothingElse) {
  for (bool break_after_attach : {false, true}) {
    fake_platform os;
    os.debugger_present = true;
    EXPECT_FALSE(attach_through(os, break_after_attach));
    EXPECT_EQ(os.calls, (std::vector<std::string>{"attached?"}));
  }
}

TEST(Attach, EventThatCannotBeMadeStopsBeforeTheTemplateIsRead) {
  fake_platform os;
  os.event_created = false;
  EXPECT_FALSE(attach_through(os, true));
  EXPECT_EQ(os.calls, (std::vector<std::string>{"attached?", "create event"}));
}

// Every failure before the start: false, nothing started, no break.
TEST(Attach, EachFailureBeforeTheStartStartsNothing) {
  struct failure {
    char const* name;
    void (*arrange)(fake_platform&);
  } const failures[] = {
    {"no template", [](fake_platform& os) { os.template_set = false; }},
    {"template of 200 bytes without NUL",
     [](fake_platform& os) { os.stored.assign(command_line_capacity, 'a'); }},
    {"string conversion", [](fake_platform& os) { os.stored = bytes("touch %s %d"); }},
    {"three conversions", [](fake_platform& os) { os.stored = bytes("dbg %d %d %d"); }},
    {"expansion too long",
     [](fake_platform& os) {
       os.stored.assign(195, 'a');
       for (char c : std::string("%d%d")) os.stored.push_back(static_cast<unsigned char>(c));
       os.stored.push_back(0);
     }},
#if UINTPTR_MAX > UINT32_MAX
    {"event value beyond 32 bits",
     [](fake_platform& os) { os.event_value = std::uintptr_t{UINT32_MAX} + 1; }},
#endif
  };
  for (failure const& f : failures) {
    SCOPED_TRACE(f.name);
    fake_platform os;
    f.arrange(os);
    EXPECT_FALSE(attach_through(os, true));
    EXPECT_FALSE(os.called("start"));
    EXPECT_FALSE(os.called("break"));
  }
}

// The value goes on the command line whole: the largest 32-bit value is not
// refused, and no bit of it is lost.
TEST(Attach, EventValueTakesAllThirtyTwoBits) {
  fake_platform os;
  os.event_value = UINT32_MAX;
  os.stored = bytes("dbg %u %u");
  EXPECT_TRUE(attach_through(os, false));
  EXPECT_EQ(os.started_command, "dbg 4242 4294967295");
}

TEST(Attach, StartThatFailsAnswersFalseWithoutABreak) {
  fake_platform os;
  os.start_succeeds = false;
  EXPECT_FALSE(attach_through(os, true));
  EXPECT_FALSE(os.called("break"));
}

TEST(Attach, DebuggerThatEndsWithoutSignallingAnswersFalse) {
  fake_platform os;
  os.debugger_signals = false;
  EXPECT_FALSE(attach_through(os, true));
  EXPECT_TRUE(os.called("wait"));
  EXPECT_FALSE(os.called("break"));
}

TEST(Attach, TextAfterTheTemplatesNulIsNeverUsed) {
  fake_platform os;
  os.stored = {'d', 'b', 'g', ' ', '%', 'u', 0, '%', 's', 0};
  EXPECT_TRUE(attach_through(os, false));
  EXPECT_EQ(os.started_command, "dbg 4242");
}

// The starter is neither called nor kept: once the call is over, only the
// caller still shares the callable.
TEST(SetDebugger, AnswersEmptyAndNeverUsesTheStarter) {
  auto calls = std::make_shared<int>(0);
  tavik::unit_test::callback1<dbg_startup_info const&, tavik::unit_test::ut_detail::unused> starter(
      [calls](dbg_startup_info const&) { ++*calls; });
  long const shared_before = calls.use_count();
  for (char const* id : {"gdb", "", static_cast<char const*>(nullptr)}) {
    EXPECT_EQ(set_debugger(id, starter), "");
  }
  EXPECT_EQ(set_debugger(tavik::unit_test::const_string(), {}), "");
  EXPECT_EQ(*calls, 0);
  EXPECT_EQ(calls.use_count(), shared_before);
}

}  // namespace
