// Windows: the library unloaded while a thread still holds its report slot.
// The thread ends after the unload, and the system must not call back into
// the library's code for it, which is gone by then. This program loads the
// library only through a module of its own.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#ifndef VEXLO_UNLOAD_HELPER
#  error "VEXLO_UNLOAD_HELPER names the module that uses the library"
#endif
#ifndef VEXLO_LIBRARY_FILE
#  error "VEXLO_LIBRARY_FILE names the library's DLL"
#endif

namespace {

struct thread_events {
  int (*run)() = nullptr;
  HANDLE ran = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE end = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  int answer = -1;
};

DWORD WINAPI run_then_wait(void* argument) {
  auto* const events = static_cast<thread_events*>(argument);
  events->answer = events->run();
  SetEvent(events->ran);
  WaitForSingleObject(events->end, INFINITE);
  return 7;
}

TEST(Unload, AThreadThatEndsAfterTheUnloadEndsAsEver) {
  HMODULE const helper = LoadLibraryA(VEXLO_UNLOAD_HELPER);
  ASSERT_NE(helper, nullptr);
  ASSERT_NE(GetModuleHandleA(VEXLO_LIBRARY_FILE), nullptr);
  thread_events events;
  events.run = reinterpret_cast<int (*)()>(
      reinterpret_cast<void*>(GetProcAddress(helper, "vexlo_unload_helper_run")));
  ASSERT_NE(events.run, nullptr);
  HANDLE const thread = CreateThread(nullptr, 0, &run_then_wait, &events, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(events.ran, 60000), WAIT_OBJECT_0);
  EXPECT_EQ(events.answer, 1);

  ASSERT_TRUE(FreeLibrary(helper));
  // Gone, or the test shows nothing.
  ASSERT_EQ(GetModuleHandleA(VEXLO_LIBRARY_FILE), nullptr);
  SetEvent(events.end);
  ASSERT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(thread);
  CloseHandle(events.ran);
  CloseHandle(events.end);
}

}  // namespace
