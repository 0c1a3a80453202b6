// The attach logic against a fake platform layer: each failure step, what is
// closed on the way out, and what is never started.
#include "debug/attach.hpp"
#include "debug/entry_points.hpp"
#include "debug/platform.hpp"

#include <tavik/debug.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tavik::debug;

constexpr std::intptr_t fake_wait_end = 10;
constexpr std::intptr_t fake_signal_end = 17;
constexpr std::intptr_t fake_signal_value = 3;
constexpr std::uint32_t fake_pid = 4242;
int fake_key_tag;
platform::key_handle const fake_key = &fake_key_tag;

struct fake_world {
  // What the platform does.
  int debugger_attached = 0;
  bool event_created = true;
  long open_status = platform::reg_success;
  long query_status = platform::reg_success;
  std::vector<unsigned char> value = bytes("dbg -p %ld -e %ld");
  std::uint32_t value_type = platform::reg_sz;
  long close_status = platform::reg_success;
  bool start_succeeds = true;
  bool debugger_signals = true;
  // What IsDebuggerPresent answers once the debugger has signalled.
  int debugger_attached_after_signal = 1;

  // What was asked of it.
  std::vector<std::string> calls;
  int open_events = 0;
  int open_keys = 0;
  int open_processes = 0;
  std::string started_command;
  std::uint32_t size_offered = 0;
  std::uint32_t type_offered = 0;

  static std::vector<unsigned char> bytes(char const* text) {
    return std::vector<unsigned char>(text, text + std::strlen(text) + 1);
  }
};
fake_world* world = nullptr;

int TAVIK_WINAPI fake_is_debugger_present() { return world->debugger_attached; }

long TAVIK_WINAPI fake_reg_open_key(platform::key_handle parent, char const* sub_key,
                                    platform::key_handle* result) {
  world->calls.push_back("open");
  EXPECT_EQ(parent, platform::local_machine_key());
  EXPECT_STREQ(sub_key, "Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug");
  if (world->open_status != platform::reg_success) return world->open_status;
  ++world->open_keys;
  *result = fake_key;
  return platform::reg_success;
}

long TAVIK_WINAPI fake_reg_query_value_ex(platform::key_handle key, char const* name,
                                          std::uint32_t* reserved, std::uint32_t* type,
                                          unsigned char* data, std::uint32_t* size) {
  world->calls.push_back("query");
  EXPECT_EQ(key, fake_key);
  EXPECT_STREQ(name, "Debugger");
  EXPECT_EQ(reserved, nullptr);
  world->size_offered = *size;
  world->type_offered = *type;
  if (world->query_status != platform::reg_success) return world->query_status;
  std::uint32_t const stored = static_cast<std::uint32_t>(world->value.size());
  if (stored > *size) {
    *size = stored;
    return platform::reg_more_data;
  }
  std::memcpy(data, world->value.data(), stored);
  *size = stored;
  *type = world->value_type;
  return platform::reg_success;
}

long TAVIK_WINAPI fake_reg_close_key(platform::key_handle key) {
  world->calls.push_back("close key");
  EXPECT_EQ(key, fake_key);
  if (world->close_status != platform::reg_success) return world->close_status;
  --world->open_keys;
  return platform::reg_success;
}

platform::services const fake{
    [](char const*) -> platform::module_handle { return nullptr; },
    [](char const*) -> platform::module_handle { return nullptr; },
    [](platform::module_handle, char const*) -> platform::entry_point { return nullptr; },
    [] { world->calls.push_back("break"); },
    [](platform::event* created) {
      world->calls.push_back("create event");
      if (!world->event_created) return false;
      ++world->open_events;
      *created = platform::event{fake_wait_end, fake_signal_end, fake_signal_value};
      return true;
    },
    [](platform::event* e) {
      world->calls.push_back("close event");
      EXPECT_EQ(e->wait_end, fake_wait_end);
      --world->open_events;
    },
    [] {
      world->calls.push_back("pid");
      return fake_pid;
    },
    [](char* command_line, platform::event* e, platform::process* started) {
      world->calls.push_back("start");
      EXPECT_EQ(e->signal_end, fake_signal_end);
      if (!world->start_succeeds) return false;
      world->started_command = command_line;
      ++world->open_processes;
      *started = platform::process{31, 32};
      return true;
    },
    [](platform::event const& e, platform::process const& started) {
      world->calls.push_back("wait");
      EXPECT_EQ(e.wait_end, fake_wait_end);
      EXPECT_EQ(started.process_handle, 31);
      if (world->debugger_signals) world->debugger_attached = world->debugger_attached_after_signal;
      return world->debugger_signals;
    },
    [](platform::process* started) {
      world->calls.push_back("close process");
      EXPECT_EQ(started->thread_handle, 32);
      --world->open_processes;
    },
};

entry_points const all_entry_points{&fake_is_debugger_present, &fake_reg_open_key,
                                    &fake_reg_query_value_ex, &fake_reg_close_key};

class Attach : public testing::Test {
 protected:
  void SetUp() override { world = &w; }
  void TearDown() override { world = nullptr; }

  bool attach(bool break_after_attach, entry_points const& found = all_entry_points) {
    return attach_debugger(found, fake, break_after_attach);
  }
  bool called(char const* what) const {
    for (std::string const& call : w.calls) {
      if (call == what) return true;
    }
    return false;
  }

  fake_world w;
};

TEST_F(Attach, SignalledDebuggerAnswersTrueAndReleasesEverything) {
  EXPECT_TRUE(attach(false));
  EXPECT_EQ(w.started_command, "dbg -p 4242 -e 3");
  EXPECT_EQ(w.size_offered, 200u);
  EXPECT_EQ(w.type_offered, platform::reg_sz);
  // The event exists before the start and is released before any break.
  EXPECT_EQ(w.calls, (std::vector<std::string>{"create event", "open", "query", "close key", "pid",
                                               "start", "wait", "close process", "close event"}));
  EXPECT_EQ(w.open_events, 0);
  EXPECT_EQ(w.open_keys, 0);
  EXPECT_EQ(w.open_processes, 0);
}

TEST_F(Attach, BreaksOnlyWhenAskedAndOnlyAfterTheEventIsClosed) {
  EXPECT_TRUE(attach(true));
  ASSERT_GE(w.calls.size(), 2u);
  EXPECT_EQ(w.calls[w.calls.size() - 2], "close event");
  EXPECT_EQ(w.calls.back(), "break");
}

// A debugger that signals and detaches at once is not there to take the
// break, which would end the process; it did attach, so the answer is true.
TEST_F(Attach, BreaksOnlyWhileTheDebuggerIsStillAttached) {
  struct situation {
    char const* name;
    bool break_after_attach;
    int attached_after_signal;
    bool breaks;
  } const situations[] = {
      {"stays attached, break asked", true, 1, true},
      {"stays attached, any non-zero answer", true, 7, true},
      {"detached, break asked", true, 0, false},
      {"stays attached, no break asked", false, 1, false},
  };
  for (situation const& s : situations) {
    SCOPED_TRACE(s.name);
    w = fake_world{};
    w.debugger_attached_after_signal = s.attached_after_signal;
    EXPECT_TRUE(attach(s.break_after_attach));
    EXPECT_EQ(called("break"), s.breaks);
    EXPECT_EQ(w.open_events, 0);
    EXPECT_EQ(w.open_processes, 0);
  }
}

// Without the entry point nobody can tell whether the debugger stayed, and a
// break that meets none ends the process: no break.
TEST_F(Attach, NoBreakWhenTheDebuggerCannotBeAskedFor) {
  entry_points found = all_entry_points;
  found.is_debugger_present = nullptr;
  EXPECT_TRUE(attach(true, found));
  EXPECT_FALSE(called("break"));
}

TEST_F(Attach, DebuggerAlreadyAttachedAsksNothingElse) {
  for (bool break_after_attach : {false, true}) {
    w.calls.clear();
    w.debugger_attached = 2;
    EXPECT_FALSE(attach(break_after_attach));
    EXPECT_TRUE(w.calls.empty()) << w.calls.front();
  }
}

TEST_F(Attach, EventThatCannotBeMadeStopsBeforeTheRegistry) {
  w.event_created = false;
  EXPECT_FALSE(attach(true));
  EXPECT_EQ(w.calls, (std::vector<std::string>{"create event"}));
}

// Every failure before the start: false, nothing started, no break, the event
// closed, and the key closed whenever it was opened and can be closed.
TEST_F(Attach, EachFailureBeforeTheStartClosesWhatItOpened) {
  struct failure {
    char const* name;
    void (*arrange)(fake_world&, entry_points&);
    bool key_left_open;
  } const failures[] = {
      {"no RegOpenKeyA", [](fake_world&, entry_points& f) { f.reg_open_key = nullptr; }, false},
      {"no RegQueryValueExA", [](fake_world&, entry_points& f) { f.reg_query_value_ex = nullptr; },
       false},
      {"no RegCloseKey", [](fake_world&, entry_points& f) { f.reg_close_key = nullptr; }, true},
      {"key missing", [](fake_world& w, entry_points&) { w.open_status = 2; }, false},
      {"key refused", [](fake_world& w, entry_points&) { w.open_status = 5; }, false},
      {"value missing", [](fake_world& w, entry_points&) { w.query_status = 2; }, false},
      {"value too large", [](fake_world& w, entry_points&) { w.value.assign(201, 'a'); }, false},
      {"value of 200 bytes without NUL",
       [](fake_world& w, entry_points&) { w.value.assign(200, 'a'); }, false},
      {"binary value", [](fake_world& w, entry_points&) { w.value_type = 3; }, false},
      {"number value", [](fake_world& w, entry_points&) { w.value_type = 4; }, false},
      {"list of strings", [](fake_world& w, entry_points&) { w.value_type = 7; }, false},
      {"key will not close", [](fake_world& w, entry_points&) { w.close_status = 6; }, true},
      {"string conversion",
       [](fake_world& w, entry_points&) { w.value = fake_world::bytes("touch %s %d"); }, false},
      {"three conversions",
       [](fake_world& w, entry_points&) { w.value = fake_world::bytes("dbg %d %d %d"); }, false},
      {"expansion too long",
       [](fake_world& w, entry_points&) {
         w.value.assign(195, 'a');
         for (char c : std::string("%d%d")) w.value.push_back(static_cast<unsigned char>(c));
         w.value.push_back(0);
       },
       false},
  };
  for (failure const& f : failures) {
    SCOPED_TRACE(f.name);
    w = fake_world{};
    entry_points found = all_entry_points;
    f.arrange(w, found);
    EXPECT_FALSE(attach(true, found));
    EXPECT_FALSE(called("start"));
    EXPECT_FALSE(called("break"));
    EXPECT_EQ(w.open_events, 0);
    EXPECT_EQ(w.open_keys, f.key_left_open ? 1 : 0);
    EXPECT_EQ(w.calls.back(), "close event");
  }
}

TEST_F(Attach, StartThatFailsClosesTheEventAndWaitsForNothing) {
  w.start_succeeds = false;
  EXPECT_FALSE(attach(true));
  EXPECT_FALSE(called("wait"));
  EXPECT_FALSE(called("break"));
  EXPECT_EQ(w.open_events, 0);
  EXPECT_EQ(w.open_keys, 0);
  EXPECT_EQ(w.open_processes, 0);
}

TEST_F(Attach, DebuggerThatEndsWithoutSignallingAnswersFalse) {
  w.debugger_signals = false;
  EXPECT_FALSE(attach(true));
  EXPECT_TRUE(called("wait"));
  EXPECT_FALSE(called("break"));
  EXPECT_EQ(w.open_events, 0);
  EXPECT_EQ(w.open_processes, 0);
}

TEST_F(Attach, TextAfterTheValuesNulIsNeverUsed) {
  w.value = {'d', 'b', 'g', ' ', '%', 'u', 0, '%', 's', 0};
  EXPECT_TRUE(attach(false));
  EXPECT_EQ(w.started_command, "dbg 4242");
}

TEST_F(Attach, ExpandableStringValueIsTakenAsItIs) {
  w.value_type = platform::reg_expand_sz;
  EXPECT_TRUE(attach(false));
  EXPECT_EQ(w.started_command, "dbg -p 4242 -e 3");
}

}  // namespace

namespace {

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
