// A frame of a plugin that was loaded where a closed one had been is
// described by the plugin now there, not by what the symbolizer read of
// the closed one.
#include <tavik/throw_site.hpp>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

#ifndef VEXLO_RELOADED_FIRST
#  error "VEXLO_RELOADED_FIRST and VEXLO_RELOADED_OTHER name the plugins' files"
#endif

namespace {

struct opened {
  void* handle;
  void const* function;
};

opened open(char const* path, char const* function) {
  void* const handle = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(handle, nullptr) << ::dlerror();
  return {handle, handle ? ::dlsym(handle, function) : nullptr};
}

// The function's first instruction, as a return address just past a call
// would lead the lookup to it.
std::string described(void const* function) {
  char text[1024];
  tavik::describe_frame(static_cast<char const*>(function) + 1, text, sizeof text);
  return text;
}

Dl_info module_of(void const* address) {
  Dl_info info{};
  ::dladdr(address, &info);
  return info;
}

TEST(ReloadedModule, APluginWhereAClosedOneWasIsDescribedByItsOwnTables) {
  // The loader puts the second plugin into the room the first one left,
  // as glibc does with a mapping of the same size; a few rounds make sure
  // that happens at least once.
  int same_place = 0;
  for (int round = 0; round < 4; ++round) {
    opened const first = open(VEXLO_RELOADED_FIRST, "vexlo_reloaded_first");
    ASSERT_NE(first.function, nullptr);
    std::string const first_text = described(first.function);
    EXPECT_NE(first_text.find(" in vexlo_reloaded_first"), std::string::npos) << first_text;
    void const* const first_base = module_of(first.function).dli_fbase;
    ::dlclose(first.handle);

    opened const other = open(VEXLO_RELOADED_OTHER, "vexlo_reloaded_other");
    ASSERT_NE(other.function, nullptr);
    if (module_of(other.function).dli_fbase == first_base) ++same_place;
    std::string const other_text = described(other.function);
    EXPECT_NE(other_text.find(" in vexlo_reloaded_other"), std::string::npos) << other_text;
    EXPECT_NE(other_text.find(" at "), std::string::npos) << other_text;
    EXPECT_NE(other_text.find("reloaded_module.cpp:"), std::string::npos) << other_text;
    ::dlclose(other.handle);
  }
  EXPECT_GT(same_place, 0) << "the second plugin never took the first one's place";
}

}  // namespace
