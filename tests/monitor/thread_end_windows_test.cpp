// Windows: reading the thread's slot leaves the thread's last error as it
// was, whatever the error.
#include "monitor/report_slot.hpp"
#include "system/thread_end.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

namespace {

TEST(LastError, ReadingTheHeldSlotKeepsTheThreadsLastError) {
  tavik::detail::prepare_report_slot();
  for (DWORD const error : {DWORD{0}, DWORD{ERROR_FILE_NOT_FOUND}, DWORD{1234567}}) {
    SetLastError(error);
    EXPECT_NE(tavik::system::thread_end::held(), nullptr);
    EXPECT_EQ(GetLastError(), error);
  }
}

}  // namespace
