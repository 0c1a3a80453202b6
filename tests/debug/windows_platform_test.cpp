// The Windows platform behind the attach, with one of the system's services
// made to fail: this program's import of it is pointed at a stand-in for
// the length of a test, so that the library's own call meets the failure.
#include "debug/attach.hpp"
#include "debug/platform.hpp"
#include "support/command_writer.hpp"
#include "support/open_handles.hpp"
#include "support/pe_imports.hpp"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <set>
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
  vexlo_test::command_writer writer("cmd /c exit %d");
  EXPECT_FALSE(platform::native().start_and_wait(writer));
  EXPECT_EQ(refused_events, 1);
  EXPECT_EQ(writer.writes, 0) << "a command line asked for without an event";
  if (platform::native().debugger_attached()) GTEST_SKIP() << "this run is being debugged";
  EXPECT_FALSE(attach_through(platform::native(), false));
  EXPECT_EQ(refused_events, 2);
}

// An attach closes the event and, once it started one, the process and
// thread handles, whether or not the command signalled; a second close
// would hit whatever the system hands out under an old value next.
TEST(WindowsPlatform, AttachLeavesNoHandleOpen) {
  // The probe must see a handle come and go, or the test shows nothing.
  std::set<std::uintptr_t> const at_first = vexlo_test::open_handles();
  HANDLE const extra = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(extra, nullptr);
  ASSERT_EQ(vexlo_test::open_handles().count(reinterpret_cast<std::uintptr_t>(extra)), 1u);
  ::CloseHandle(extra);
  ASSERT_EQ(vexlo_test::open_handles(), at_first);

  char program[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameA(nullptr, program, sizeof program), 0u);
  struct {
    char const* name;
    std::string command;
  } const cases[] = {
      {"ends without signalling", std::string("\"") + program + "\" --gtest_filter=None"},
      {"cannot be started", "C:\\nonexistent\\debugger.exe %d"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::uintptr_t> const before = vexlo_test::open_handles();
    vexlo_test::command_writer writer(c.command);
    EXPECT_FALSE(platform::native().start_and_wait(writer));
    EXPECT_EQ(writer.writes, 1);
    EXPECT_EQ(vexlo_test::open_handles(), before);
  }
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
