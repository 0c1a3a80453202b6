// The Windows platform behind the attach, with one of the system's services
// made to fail: this program's import of it is pointed at a stand-in for
// the length of a test, so that the library's own call meets the failure.
#include "debug/attach.hpp"
#include "debug/platform.hpp"
#include "support/pe_imports.hpp"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <string>

namespace {

using namespace tavik::debug;

int refused_events = 0;

HANDLE WINAPI refuse_event(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCSTR) {
  ++refused_events;
  ::SetLastError(ERROR_NO_SYSTEM_RESOURCES);
  return nullptr;
}

TEST(WindowsPlatform, EventThatCannotBeMadeAnswersFalse) {
  vexlo_test::replaced_import const refusing(nullptr, "kernel32.dll", "CreateEventA",
                                             reinterpret_cast<void*>(&refuse_event));
  ASSERT_TRUE(refusing.active()) << "this program does not import CreateEventA";
  refused_events = 0;
  platform::event created{};
  EXPECT_FALSE(platform::native().create_event(&created));
  EXPECT_EQ(refused_events, 1);
  if (platform::native().debugger_attached()) GTEST_SKIP() << "this run is being debugged";
  EXPECT_FALSE(attach_through(platform::native(), false));
  EXPECT_EQ(refused_events, 2);
}

// Once closed, the event names no handle: a second close must not hit
// whatever handle the system hands out under the old value next.
TEST(WindowsPlatform, ClosedEventNamesNoHandle) {
  platform::event e{};
  ASSERT_TRUE(platform::native().create_event(&e));
  EXPECT_NE(e.value, 0);
  platform::native().close_event(&e);
  EXPECT_EQ(e.value, 0);
}

// The same for what a start leaves to release.
TEST(WindowsPlatform, ClosedCommandNamesNoHandle) {
  char program[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameA(nullptr, program, sizeof program), 0u);
  std::string command_line = std::string("\"") + program + "\" --gtest_filter=None";
  platform::event e{};
  ASSERT_TRUE(platform::native().create_event(&e));
  platform::started_process started{};
  ASSERT_TRUE(platform::native().start_command(&command_line[0], &e, &started));
  EXPECT_NE(started.process_handle, 0);
  EXPECT_NE(started.thread_handle, 0);
  ::WaitForSingleObject(reinterpret_cast<HANDLE>(started.process_handle), INFINITE);
  platform::native().close_command(&started);
  platform::native().close_event(&e);
  EXPECT_EQ(started.process_handle, 0);
  EXPECT_EQ(started.thread_handle, 0);
}

// The machine's setting, replaced for the length of a test and put back
// after it (or removed, when there was none).
class aedebug_value {
 public:
  aedebug_value() {
    opened_ = ::RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_name, 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &key_, nullptr) == ERROR_SUCCESS;
    DWORD size = sizeof saved_;
    had_value_ = opened_ && ::RegQueryValueExA(key_, "Debugger", nullptr, &saved_type_, saved_,
                                               &size) == ERROR_SUCCESS;
    saved_size_ = size;
  }
  ~aedebug_value() {
    if (!opened_) return;
    if (had_value_) {
      ::RegSetValueExA(key_, "Debugger", 0, saved_type_, saved_, saved_size_);
    } else {
      ::RegDeleteValueA(key_, "Debugger");
    }
    ::RegCloseKey(key_);
  }
  aedebug_value(aedebug_value const&) = delete;
  aedebug_value& operator=(aedebug_value const&) = delete;

  bool set(std::string const& text) {
    return opened_ && ::RegSetValueExA(key_, "Debugger", 0, REG_SZ,
                                       reinterpret_cast<BYTE const*>(text.c_str()),
                                       static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
  }

 private:
  static constexpr char const* key_name =
      "Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug";
  HKEY key_ = nullptr;
  bool opened_ = false;
  bool had_value_ = false;
  BYTE saved_[4096];
  DWORD saved_type_ = REG_SZ;
  DWORD saved_size_ = 0;
};

// A value that fills the template buffer to its last byte, its NUL there,
// is read whole; one byte more does not fit.
TEST(WindowsPlatform, TemplateThatFillsTheBufferIsRead) {
  aedebug_value setting;
  struct {
    std::size_t characters;
    bool read;
  } const cases[] = {{command_line_capacity - 1, true}, {command_line_capacity, false}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.characters);
    ASSERT_TRUE(setting.set(std::string(c.characters, 'x')));
    unsigned char buffer[command_line_capacity];
    std::size_t stored = 0;
    EXPECT_EQ(platform::native().read_debugger_template(buffer, &stored), c.read);
    if (c.read) {
      EXPECT_EQ(stored, command_line_capacity);
      EXPECT_EQ(buffer[command_line_capacity - 1], '\0');
    }
  }
}

}  // namespace
