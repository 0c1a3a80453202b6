// The probe's type records after the library wrote its answer into them:
// the loader made their pages read-only, and read-only they must stay.
#include "throw_site/search_probe.hpp"
#include "support/skip_policy.hpp"

#include <tavik/execution_monitor.hpp>
#include <tavik/throw_site.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <typeinfo>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <fstream>
#  include <sstream>
#endif

namespace {

using namespace tavik::detail;

// A class without bases, as the probes are, whose record nobody writes.
struct untouched {};

void const* table_of(std::type_info const& record) {
  void const* table;
  std::memcpy(&table, static_cast<void const*>(&record), sizeof table);
  return table;
}

// The protection of the page that holds `address`, as the system states it:
// "r--p" and the like on Linux (from /proc/self/maps), the protection
// constant's value on Windows.
std::string protection_at(void const* address) {
  auto const at = reinterpret_cast<std::uintptr_t>(address);
#if defined(_WIN32)
  MEMORY_BASIC_INFORMATION info;
  if (VirtualQuery(address, &info, sizeof info) != sizeof info) return "(not found)";
  return std::to_string(info.Protect);
#else
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    std::string permissions;
    fields >> std::hex >> start >> dash >> end >> permissions;
    if (start <= at && at < end) return permissions;
  }
  return "(not found)";
#endif
}

bool writable(std::string const& protection) {
#if defined(_WIN32)
  unsigned long const value = std::stoul(protection);
  return (value &
          (PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
#else
  return protection.size() > 1 && protection[1] == 'w';
#endif
}

TEST(SearchProbe, EachProbesRecordIsWrittenAndItsPageReadOnlyAgain) {
  if (vexlo_test::search_walk_stops_short()) GTEST_SKIP() << vexlo_test::no_thrower_frames;
  struct probe_case {
    char const* name;
    std::type_info const& record;
  };
  probe_case const probes[] = {
      {"quiet", typeid(quiet_probe)},
      {"capturing", typeid(capturing_probe)},
      {"breaking", typeid(breaking_probe)},
      {"capturing_breaking", typeid(capturing_breaking_probe)},
  };
  // The probe answers: a record made since has the thrower's frames.
  tavik::execution_monitor monitor;
  std::size_t frames = 0;
  try {
    monitor.execute([]() -> int { throw std::runtime_error("through the probe"); });
  } catch (tavik::execution_exception const& e) {
    tavik::throw_site const* const site = tavik::find_throw_site(e);
    frames = site ? site->frame_count : 0;
  }
  EXPECT_GT(frames, 0u);

  std::string const loaders = protection_at(&typeid(untouched));
  ASSERT_NE(loaders, "(not found)");
  EXPECT_FALSE(writable(loaders)) << loaders;
  for (probe_case const& probe : probes) {
    // Written: its table is the answer's, no longer a plain class's.
    EXPECT_NE(table_of(probe.record), table_of(typeid(untouched))) << probe.name;
    std::string const now = protection_at(&probe.record);
    EXPECT_FALSE(writable(now)) << probe.name << ": " << now;
    EXPECT_EQ(now, loaders) << probe.name;
  }
}

}  // namespace
