// Frames of plugins that the program opens after its first description, or
// in the place of one it closed, are described by the plugin now there.
#include "support/skip_policy.hpp"

#include <tavik/throw_site.hpp>

#include <gtest/gtest.h>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

#include <string>

#ifndef VEXLO_RELOADED_FIRST
#  error "VEXLO_RELOADED_FIRST and VEXLO_RELOADED_OTHER name the plugins' files"
#endif

namespace {

class plugin {
 public:
  plugin(char const* path, char const* function) {
#if defined(_WIN32)
    handle_ = LoadLibraryA(path);
    if (handle_) function_ = reinterpret_cast<void const*>(GetProcAddress(handle_, function));
#else
    handle_ = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle_) function_ = ::dlsym(handle_, function);
#endif
  }
  ~plugin() {
#if defined(_WIN32)
    if (handle_) FreeLibrary(handle_);
#else
    if (handle_) ::dlclose(handle_);
#endif
  }
  plugin(plugin const&) = delete;
  plugin& operator=(plugin const&) = delete;

  void const* function() const { return function_; }

  // The return address of the call inside the plugin's inlined function.
  void const* inlined_call() const {
#if defined(_WIN32)
    auto const call = reinterpret_cast<void const* (*)()>(
        reinterpret_cast<void*>(GetProcAddress(handle_, "vexlo_reloaded_inlined_call")));
#else
    auto const call =
        reinterpret_cast<void const* (*)()>(::dlsym(handle_, "vexlo_reloaded_inlined_call"));
#endif
    return call ? call() : nullptr;
  }

  // Where the loader put the plugin.
  void const* base() const {
#if defined(_WIN32)
    return handle_;
#else
    Dl_info info{};
    return ::dladdr(function_, &info) ? info.dli_fbase : nullptr;
#endif
  }

 private:
#if defined(_WIN32)
  HMODULE handle_ = nullptr;
#else
  void* handle_ = nullptr;
#endif
  void const* function_ = nullptr;
};

// The function's first instruction, where a return address just past a
// call leads the lookup.
std::string described(void const* function) {
  char text[1024];
  tavik::describe_frame(static_cast<char const*>(function) + 1, text, sizeof text);
  return text;
}

void expect_described(plugin const& opened, char const* function) {
  std::string const text = described(opened.function());
  EXPECT_NE(text.find(std::string(" in ") + function + " at "), std::string::npos) << text;
  EXPECT_NE(text.find("reloaded_module.cpp:"), std::string::npos) << text;
}

TEST(ReloadedModule, APluginOpenedAfterTheFirstDescriptionIsDescribed) {
  if (vexlo_test::second_module_report_refused()) GTEST_SKIP() << vexlo_test::no_second_report;
  // The symbolizer's session begins with this description.
  described(reinterpret_cast<void const*>(&described));
  plugin const other(VEXLO_RELOADED_OTHER, "vexlo_reloaded_other");
  ASSERT_NE(other.function(), nullptr);
  expect_described(other, "vexlo_reloaded_other");
}

#if !defined(_WIN32)
// Windows gives each DLL a place of its own (its image base); glibc puts a
// plugin into the room of a closed one of the same size.
TEST(ReloadedModule, APluginWhereAClosedOneWasIsDescribedByItsOwnTables) {
  if (vexlo_test::second_module_report_refused()) GTEST_SKIP() << vexlo_test::no_second_report;
  if (vexlo_test::freed_place_not_reused()) GTEST_SKIP() << vexlo_test::place_not_reused;
  int same_place = 0;
  for (int round = 0; round < 4; ++round) {
    void const* first_base = nullptr;
    {
      plugin const first(VEXLO_RELOADED_FIRST, "vexlo_reloaded_first");
      ASSERT_NE(first.function(), nullptr);
      expect_described(first, "vexlo_reloaded_first");
      first_base = first.base();
    }
    plugin const other(VEXLO_RELOADED_OTHER, "vexlo_reloaded_other");
    ASSERT_NE(other.function(), nullptr);
    if (other.base() == first_base) ++same_place;
    expect_described(other, "vexlo_reloaded_other");
  }
  EXPECT_GT(same_place, 0) << "the other plugin never took the first one's place";
}

// The levels of an inlined call, kept for the address looked up last, are
// the closed plugin's no more once another lies at that address.
TEST(ReloadedModule, AnInlinedCallWhereAClosedPluginsWasIsNamedByTheNewOne) {
  if (vexlo_test::second_module_report_refused()) GTEST_SKIP() << vexlo_test::no_second_report;
  if (vexlo_test::freed_place_not_reused()) GTEST_SKIP() << vexlo_test::place_not_reused;
  int same_place = 0;
  for (int round = 0; round < 4; ++round) {
    void const* first_call = nullptr;
    {
      plugin const first(VEXLO_RELOADED_FIRST, "vexlo_reloaded_first");
      first_call = first.inlined_call();
      ASSERT_NE(first_call, nullptr);
      std::string const text = described(static_cast<char const*>(first_call) - 1);
      // By its plain name or, from clang, its linkage name.
      EXPECT_NE(text.find("vexlo_reloaded_first_inlined"), std::string::npos) << text;
    }
    plugin const other(VEXLO_RELOADED_OTHER, "vexlo_reloaded_other");
    void const* const other_call = other.inlined_call();
    ASSERT_NE(other_call, nullptr);
    if (other_call == first_call) ++same_place;
    std::string const text = described(static_cast<char const*>(other_call) - 1);
    EXPECT_NE(text.find("vexlo_reloaded_other_inlined"), std::string::npos) << text;
  }
  EXPECT_GT(same_place, 0) << "the other plugin's call never lay where the first one's did";
}
#endif

}  // namespace
