// Windows: the first conversion on a thread, with the heap exhausted by the
// callable. The compiler's runtime keeps thread-local storage on the heap and
// ends the process when it cannot allocate it, so the monitor must have its
// report buffer before the callable runs. The heap of that runtime is made
// to refuse by patching its imports of the C allocator.
#include <tavik/execution_monitor.hpp>

#include "support/pe_imports.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <thread>

namespace {

std::atomic<bool> refusing{false};

using malloc_fn = void*(__cdecl*)(std::size_t);
using calloc_fn = void*(__cdecl*)(std::size_t, std::size_t);
using realloc_fn = void*(__cdecl*)(void*, std::size_t);
malloc_fn real_malloc;
calloc_fn real_calloc;
realloc_fn real_realloc;

void* __cdecl refusing_malloc(std::size_t size) { return refusing ? nullptr : real_malloc(size); }
void* __cdecl refusing_calloc(std::size_t count, std::size_t size) {
  return refusing ? nullptr : real_calloc(count, size);
}
void* __cdecl refusing_realloc(void* block, std::size_t size) {
  return refusing ? nullptr : real_realloc(block, size);
}

// The compiler's runtime DLL that keeps thread-local storage, named after its
// unwinder: DWARF tables on 32-bit Windows, SEH on 64-bit Windows.
#if defined(_WIN64)
char const tls_runtime[] = "libgcc_s_seh-1.dll";
#else
char const tls_runtime[] = "libgcc_s_dw2-1.dll";
#endif

TEST(FirstReport, NeedsNoHeapOnANewThread) {
  HMODULE const runtime = GetModuleHandleA(tls_runtime);
  if (!runtime) GTEST_SKIP() << "the thread-local storage runtime is linked in statically";
  using vexlo_test::replaced_import;
  replaced_import const malloc_import(runtime, "msvcrt.dll", "malloc",
                                      reinterpret_cast<void*>(&refusing_malloc));
  ASSERT_TRUE(malloc_import.active());
  real_malloc = reinterpret_cast<malloc_fn>(malloc_import.original());
  replaced_import const calloc_import(runtime, "msvcrt.dll", "calloc",
                                      reinterpret_cast<void*>(&refusing_calloc));
  ASSERT_TRUE(calloc_import.active());
  real_calloc = reinterpret_cast<calloc_fn>(calloc_import.original());
  replaced_import const realloc_import(runtime, "msvcrt.dll", "realloc",
                                       reinterpret_cast<void*>(&refusing_realloc));
  ASSERT_TRUE(realloc_import.active());
  real_realloc = reinterpret_cast<realloc_fn>(realloc_import.original());

  std::string message;
  std::thread([&message] {
    // The exception runtime's own thread state, before anything is refused.
    try {
      throw 1;
    } catch (int) {
    }
    tavik::execution_monitor monitor;
    try {
      monitor.execute([]() -> int {
        refusing = true;
        throw std::bad_alloc();
      });
    } catch (tavik::execution_exception const& e) {
      refusing = false;
      message.assign(e.what().begin(), e.what().size());
    }
    refusing = false;
  }).join();
  EXPECT_EQ(message, std::string("std::bad_alloc: ") + std::bad_alloc().what());
}

}  // namespace
