// The monitor where the probe could not be put in place: the system refused
// to make the probe's type records writable, so no answer takes the
// thrower's frames. Every record is still made as ever, its location found
// by a rethrow instead, its type still named; only the frames are missing.
// The program refuses the library's own mprotect calls (Linux).
#include "support/record.hpp"
#include "support/throwing_cases.hpp"

#include <tavik/debug.hpp>
#include <tavik/execution_monitor.hpp>
#include <tavik/throw.hpp>
#include <tavik/throw_site.hpp>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <stdexcept>

namespace {

// Plain data: counted while the library loads, before any constructor here.
int refused_calls;

bool called_by_the_library(void const* return_address) {
  Dl_info caller;
  Dl_info library;
  return dladdr(return_address, &caller) != 0 &&
         dladdr(reinterpret_cast<void const*>(&tavik::debug::under_debugger), &library) != 0 &&
         caller.dli_fbase == library.dli_fbase;
}

}  // namespace

// Takes the place of the C library's for every module of the process.
extern "C" int mprotect(void* address, std::size_t length, int protection) {
  if (called_by_the_library(__builtin_return_address(0))) {
    ++refused_calls;
    errno = EACCES;
    return -1;
  }
  return static_cast<int>(syscall(SYS_mprotect, address, length, protection));
}

namespace {

using tavik::execution_exception;
using tavik::throw_site;

TEST(NoProbe, TheLibraryAskedAndWasRefused) { EXPECT_GT(refused_calls, 0); }

int located_line = 0;

[[noreturn]] void throw_located() {
  located_line = __LINE__ + 1;
  TAVIK_THROW(std::out_of_range("located"));
}

// The type and the location without the probe, whether or not the capture
// was asked for; never a frame.
TEST(NoProbe, RecordsKeepTheirTypeAndLocationAndHaveNoFrames) {
  for (bool capture : {true, false}) {
    tavik::execution_monitor monitor;
    monitor.capture_throw_site = capture;
    try {
      monitor.execute([]() -> int { throw_located(); });
      FAIL() << "the run returned";
    } catch (execution_exception const& e) {
      EXPECT_EQ(vexlo_test::text(e.what()), "std::out_of_range: located") << capture;
      EXPECT_EQ(e.where().line, static_cast<unsigned>(located_line)) << capture;
      EXPECT_EQ(vexlo_test::text(e.where().function), "throw_located") << capture;
      throw_site const* const site = tavik::find_throw_site(e);
      ASSERT_NE(site, nullptr) << capture;
      EXPECT_NE(vexlo_test::text(site->type).find("std::out_of_range"), std::string::npos)
          << vexlo_test::text(site->type);
      EXPECT_EQ(site->frame_count, 0u) << capture;
      EXPECT_FALSE(site->frames_cut) << capture;
    }
  }
}

// Every row of the table still gives its record, byte for byte.
class NoProbeRecords : public testing::TestWithParam<vexlo_test::any_throwing_case> {};

TEST_P(NoProbeRecords, GiveTheRowsRecord) {
  tavik::execution_monitor monitor;
  std::optional<vexlo_test::record> const r = vexlo_test::record_of_run(monitor, [] {
    GetParam().raise();
    return 0;
  });
  EXPECT_EQ(r, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(AllRows, NoProbeRecords,
                         testing::ValuesIn(vexlo_test::all_throwing_cases()),
                         [](testing::TestParamInfo<vexlo_test::any_throwing_case> const& info) {
                           return info.param.name;
                         });

}  // namespace
