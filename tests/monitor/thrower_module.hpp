// The module of tests/monitor/thrower_module.cpp, loaded at run time, and
// the names of the frames it throws through.
#ifndef VEXLO_TESTS_MONITOR_THROWER_MODULE_HPP
#define VEXLO_TESTS_MONITOR_THROWER_MODULE_HPP

#include <cstdint>
#include <string>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <dlfcn.h>
#endif

namespace vexlo_test {

class thrower_module {
 public:
  using text_function = int (*)(char const*);
  using depth_function = int (*)(int);

  thrower_module() {
#if defined(_WIN32)
    handle_ = LoadLibraryA(VEXLO_THROWER_MODULE);
#else
    handle_ = dlopen(VEXLO_THROWER_MODULE, RTLD_NOW | RTLD_LOCAL);
#endif
    one = reinterpret_cast<text_function>(find("vexlo_thrower_one"));
    rethrow = reinterpret_cast<text_function>(find("vexlo_thrower_rethrow"));
    deep = reinterpret_cast<depth_function>(find("vexlo_thrower_deep"));
  }

  bool loaded() const { return handle_ && one && rethrow && deep; }

  // The name of the module's function that holds a return address, or ""
  // for an address outside the module's functions. A return address may
  // lie one past its function's end: the byte before it is looked up.
  std::string function_at(void const* return_address) const {
    std::uintptr_t const address = reinterpret_cast<std::uintptr_t>(return_address) - 1;
    std::string best;
    std::uintptr_t best_start = 0;
    for (char const* name : names) {
      std::uintptr_t const start = reinterpret_cast<std::uintptr_t>(find(name));
      if (start && start <= address && start > best_start) {
        best_start = start;
        best = name;
      }
    }
    // Past the last of them: another module, or code of this one that is
    // no named function.
    return best_start && in_module(return_address) && address - best_start < 4096 ? best : "";
  }

  static constexpr char const* names[] = {"vexlo_thrower_parse", "vexlo_thrower_two",
                                          "vexlo_thrower_one", "vexlo_thrower_rethrow",
                                          "vexlo_thrower_deep"};

  text_function one = nullptr;
  text_function rethrow = nullptr;
  depth_function deep = nullptr;

 private:
  void* find(char const* name) const {
    if (!handle_) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
  }

  bool in_module(void const* address) const {
#if defined(_WIN32)
    HMODULE holder = nullptr;
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<char const*>(address), &holder) &&
           holder == static_cast<HMODULE>(handle_);
#else
    Dl_info info;
    Dl_info own;
    return dladdr(address, &info) && dladdr(find("vexlo_thrower_deep"), &own) &&
           info.dli_fbase == own.dli_fbase;
#endif
  }

#if defined(_WIN32)
  HMODULE handle_;
#else
  void* handle_;
#endif
};

}  // namespace vexlo_test

#endif
