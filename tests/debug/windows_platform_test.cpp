// The Windows platform behind the attach, with one of the system's services
// made to fail: this program's import of it is pointed at a stand-in for
// the length of a test, so that the library's own call meets the failure.
#include "debug/attach.hpp"
#include "debug/platform.hpp"

#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <string>

namespace {

using namespace tavik::debug;

// The slot of this program's import table through which it calls
// `function` of `module`, or null.
void** import_slot(char const* module, char const* function) {
  auto* const base = reinterpret_cast<unsigned char*>(::GetModuleHandleA(nullptr));
  auto const* const dos = reinterpret_cast<IMAGE_DOS_HEADER const*>(base);
  auto const* const nt = reinterpret_cast<IMAGE_NT_HEADERS const*>(base + dos->e_lfanew);
  IMAGE_DATA_DIRECTORY const& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto const* d =
           reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR const*>(base + imports.VirtualAddress);
       d->Name; ++d) {
    if (::lstrcmpiA(reinterpret_cast<char const*>(base + d->Name), module) != 0) continue;
    auto const* names = reinterpret_cast<IMAGE_THUNK_DATA const*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto const* by_name =
          reinterpret_cast<IMAGE_IMPORT_BY_NAME const*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<char const*>(by_name->Name), function) == 0) {
        return reinterpret_cast<void**>(&slots->u1.Function);
      }
    }
  }
  return nullptr;
}

// Points an import at a stand-in while it lives.
class replaced_import {
 public:
  replaced_import(char const* module, char const* function, void* stand_in)
      : slot_(import_slot(module, function)) {
    if (slot_) swap_with(stand_in);
  }
  ~replaced_import() {
    if (slot_) swap_with(original_);
  }
  replaced_import(replaced_import const&) = delete;
  replaced_import& operator=(replaced_import const&) = delete;

  bool active() const { return slot_ != nullptr; }

 private:
  void swap_with(void* target) {
    DWORD old_protection;
    ::VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &old_protection);
    void* const previous = *slot_;
    *slot_ = target;
    ::VirtualProtect(slot_, sizeof *slot_, old_protection, &old_protection);
    if (!original_) original_ = previous;
  }

  void** slot_;
  void* original_ = nullptr;
};

int refused_events = 0;

HANDLE WINAPI refuse_event(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCSTR) {
  ++refused_events;
  ::SetLastError(ERROR_NO_SYSTEM_RESOURCES);
  return nullptr;
}

TEST(WindowsPlatform, EventThatCannotBeMadeAnswersFalse) {
  replaced_import const refusing("kernel32.dll", "CreateEventA",
                                 reinterpret_cast<void*>(&refuse_event));
  ASSERT_TRUE(refusing.active()) << "this program does not import CreateEventA";
  refused_events = 0;
  platform::event created{};
  EXPECT_FALSE(platform::native().create_event(&created));
  EXPECT_EQ(refused_events, 1);
  if (platform::native().debugger_attached()) GTEST_SKIP() << "this run is being debugged";
  EXPECT_FALSE(attach_debugger(platform::native(), false));
  EXPECT_EQ(refused_events, 2);
}

// Once closed, the event names no handle: a second close must not hit
// whatever handle the system hands out under the old value next.
TEST(WindowsPlatform, ClosedEventNamesNoHandle) {
  platform::event e{};
  ASSERT_TRUE(platform::native().create_event(&e));
  EXPECT_NE(e.wait_end, 0);
  platform::native().close_event(&e);
  EXPECT_EQ(e.wait_end, 0);
  EXPECT_EQ(e.signal_end, 0);
}

// The same for what a start leaves to release.
TEST(WindowsPlatform, ClosedCommandNamesNoHandle) {
  char program[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameA(nullptr, program, sizeof program), 0u);
  std::string command_line = std::string("\"") + program + "\" --gtest_filter=None";
  platform::event e{};
  ASSERT_TRUE(platform::native().create_event(&e));
  platform::command started{};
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
