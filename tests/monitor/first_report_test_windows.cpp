// Windows: the first conversion on a thread, with the heap exhausted by the
// callable. The compiler's runtime keeps thread-local storage on the heap and
// ends the process when it cannot allocate it, so the monitor must have its
// report buffer before the callable runs. The heap of that runtime is made
// to refuse by patching its imports of the C allocator.
#include <tavik/execution_monitor.hpp>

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

// Points the module's imports of `name` from msvcrt.dll at `replacement`;
// false when the module imports no such function.
bool patch_import(HMODULE module, char const* name, void* replacement, void** original) {
  auto* const base = reinterpret_cast<unsigned char*>(module);
  auto const* const dos = reinterpret_cast<IMAGE_DOS_HEADER const*>(base);
  auto const* const nt = reinterpret_cast<IMAGE_NT_HEADERS const*>(base + dos->e_lfanew);
  IMAGE_DATA_DIRECTORY const& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  bool patched = false;
  for (auto const* d =
           reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR const*>(base + imports.VirtualAddress);
       d->Name != 0; ++d) {
    if (_stricmp(reinterpret_cast<char const*>(base + d->Name), "msvcrt.dll") != 0) continue;
    auto const* names = reinterpret_cast<IMAGE_THUNK_DATA const*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto const* by_name =
          reinterpret_cast<IMAGE_IMPORT_BY_NAME const*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<char const*>(by_name->Name), name) != 0) continue;
      DWORD protection;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
      *original = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<decltype(slots->u1.Function)>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      patched = true;
    }
  }
  return patched;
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
  void* original = nullptr;
  ASSERT_TRUE(
      patch_import(runtime, "malloc", reinterpret_cast<void*>(&refusing_malloc), &original));
  real_malloc = reinterpret_cast<malloc_fn>(original);
  ASSERT_TRUE(
      patch_import(runtime, "calloc", reinterpret_cast<void*>(&refusing_calloc), &original));
  real_calloc = reinterpret_cast<calloc_fn>(original);
  ASSERT_TRUE(
      patch_import(runtime, "realloc", reinterpret_cast<void*>(&refusing_realloc), &original));
  real_realloc = reinterpret_cast<realloc_fn>(original);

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
