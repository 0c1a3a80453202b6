// The start-up lookup and the debugger query, run against a fake platform.
#include "debug/entry_points.hpp"
#include "debug/platform.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace tavik::debug;

// What the fake platform has, and what was asked of it.
struct fake_world {
  // The defaults describe a process where kernel32 is already in and advapi32 has to be loaded
  // first; each test changes only what it needs before resolving.
  bool kernel32_loaded = true;
  bool advapi32_loaded = false;
  bool advapi32_loadable = true;
  bool has_is_debugger_present = true;
  int is_debugger_present_result = 0;
  // One entry for each request in order, the kind and then the name, as in "find kernel32"; tests
  // compare the whole list.
  std::vector<std::string> calls;
};
// The fake's functions are plain function pointers and can capture nothing, so they reach the
// current test's state through this pointer. It is null outside a Startup test, and calling the
// fake then would dereference null.
fake_world* world = nullptr;

// Only the addresses matter: they serve as two distinct non-null module handles.
int kernel32_tag, advapi32_tag;

int TAVIK_WINAPI fake_is_debugger_present() { return world->is_debugger_present_result; }
// The registry functions are here to be told apart by address; their results play no part in these
// tests.
long TAVIK_WINAPI fake_reg_open_key(platform::key_handle, char const*, platform::key_handle*) {
  return 0;
}
long TAVIK_WINAPI fake_reg_query_value_ex(platform::key_handle, char const*, std::uint32_t*,
                                          std::uint32_t*, unsigned char*, std::uint32_t*) {
  return 0;
}
long TAVIK_WINAPI fake_reg_close_key(platform::key_handle) { return 0; }

// Null stands both for a module that is not there and for a name the fake does not know.
platform::module_handle module_of(char const* name, bool loaded) {
  if (!loaded) return nullptr;
  if (std::strcmp(name, "kernel32") == 0) return &kernel32_tag;
  if (std::strcmp(name, "advapi32") == 0) return &advapi32_tag;
  return nullptr;
}

// The initializers are positional: find, load, entry point, break. Their order has to match the
// members of platform::services.
platform::services const fake{
    [](char const* name) {
      world->calls.push_back(std::string("find ") + name);
      return module_of(name, std::strcmp(name, "kernel32") == 0 ? world->kernel32_loaded
                                                                : world->advapi32_loaded);
    },
    [](char const* name) {
      world->calls.push_back(std::string("load ") + name);
      // A successful load leaves advapi32_loaded as it was, so the next find fails again and a
      // further load follows. Loading kernel32 fails whatever the flags say.
      return module_of(name, std::strcmp(name, "advapi32") == 0 && world->advapi32_loadable);
    },
    [](platform::module_handle module, char const* name) -> platform::entry_point {
      world->calls.push_back(std::string("entry ") + name);
      auto is = [name](char const* n) { return std::strcmp(name, n) == 0; };
      // When the flag is off, a kernel32 query falls through to the next check and gets null
      // there.
      if (module == &kernel32_tag && is("IsDebuggerPresent") && world->has_is_debugger_present)
        return reinterpret_cast<platform::entry_point>(&fake_is_debugger_present);
      if (module != &advapi32_tag) return nullptr;
      if (is("RegOpenKeyA")) return reinterpret_cast<platform::entry_point>(&fake_reg_open_key);
      if (is("RegQueryValueExA"))
        return reinterpret_cast<platform::entry_point>(&fake_reg_query_value_ex);
      if (is("RegCloseKey")) return reinterpret_cast<platform::entry_point>(&fake_reg_close_key);
      return nullptr;
    },
    [] { world->calls.push_back("break"); },
};

class Startup : public testing::Test {
 protected:
  // The fixture is built anew for each test, so the call list starts empty.
  void SetUp() override { world = &w; }
  void TearDown() override { world = nullptr; }
  fake_world w;
};

TEST_F(Startup, LooksUpEachFieldInOrderLoadingWhatIsNotLoaded) {
  entry_points const found = resolve_entry_points(fake);
  EXPECT_EQ(found.is_debugger_present, &fake_is_debugger_present);
  EXPECT_EQ(found.reg_open_key, &fake_reg_open_key);
  EXPECT_EQ(found.reg_query_value_ex, &fake_reg_query_value_ex);
  EXPECT_EQ(found.reg_close_key, &fake_reg_close_key);
  // Two calls for the kernel32 field and three for each of the three advapi32 fields make eleven;
  // a cached module handle would shorten the list.
  EXPECT_EQ(w.calls,
            (std::vector<std::string>{"find kernel32", "entry IsDebuggerPresent", "find advapi32",
                                      "load advapi32", "entry RegOpenKeyA", "find advapi32",
                                      "load advapi32", "entry RegQueryValueExA", "find advapi32",
                                      "load advapi32", "entry RegCloseKey"}));
}

TEST_F(Startup, AbsentEntryPointLeavesItsFieldNullAndTheAnswerFalse) {
  w.has_is_debugger_present = false;
  // The fake would answer 1 if it were asked, so a false result below can only come from the null
  // field.
  w.is_debugger_present_result = 1;
  entry_points const found = resolve_entry_points(fake);
  EXPECT_EQ(found.is_debugger_present, nullptr);
  // One missing entry point does not stop the lookup of the later ones.
  EXPECT_NE(found.reg_open_key, nullptr);
  EXPECT_FALSE(debugger_present(found));
}

TEST_F(Startup, ModuleThatCannotBeLoadedLeavesItsFieldsNull) {
  w.kernel32_loaded = false;
  w.advapi32_loadable = false;
  entry_points const found = resolve_entry_points(fake);
  EXPECT_EQ(found.is_debugger_present, nullptr);
  EXPECT_EQ(found.reg_open_key, nullptr);
  EXPECT_EQ(found.reg_query_value_ex, nullptr);
  EXPECT_EQ(found.reg_close_key, nullptr);
  // Nothing is looked up in a module that is not there.
  for (std::string const& call : w.calls) EXPECT_NE(call.rfind("entry", 0), 0u) << call;
  EXPECT_FALSE(debugger_present(found));
}

TEST_F(Startup, AnyNonZeroAnswerMeansAttachedAndIsAskedEveryTime) {
  // Resolved once for all cases: the closing 0 after non-zero answers would fail if an earlier
  // answer were remembered.
  entry_points const found = resolve_entry_points(fake);
  struct {
    int platform_answer;
    bool attached;
  } const cases[] = {{0, false}, {1, true}, {2, true}, {-1, true}, {0, false}};
  for (auto const& c : cases) {
    w.is_debugger_present_result = c.platform_answer;
    EXPECT_EQ(debugger_present(found), c.attached) << c.platform_answer;
  }
}

// Both platforms have all four: on Linux the registry ones are stand-ins.
TEST(NativeStartup, FindsThePlatformsQuery) {
  entry_points const found = resolve_entry_points(platform::native());
  EXPECT_NE(found.is_debugger_present, nullptr);
  EXPECT_NE(found.reg_open_key, nullptr);
  EXPECT_NE(found.reg_query_value_ex, nullptr);
  EXPECT_NE(found.reg_close_key, nullptr);
}

}  // namespace
