// The Windows thread's end: a fiber-local storage index with a callback,
// which the system calls when a thread ends (and when a fiber is deleted)
// with the value stored for it. It works alike in the DLL and in a program
// that links the library statically, where no DLL_THREAD_DETACH reaches us.
//
// A C++ thread_local would not do: the compiler's runtime emulates it on the
// heap, and ends the process when a thread's first use cannot allocate.
#include "system/thread_end.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <atomic>

namespace tavik::system::thread_end {
namespace {

INIT_ONCE index_once = INIT_ONCE_STATIC_INIT;
DWORD index = FLS_OUT_OF_INDEXES;
std::atomic<bool> index_made{false};
// The caller's function, named before any value is stored.
std::atomic<end_function> at_thread_end{nullptr};

void NTAPI hand_over(void* value) { at_thread_end.load(std::memory_order_acquire)(value); }

BOOL CALLBACK make_index(PINIT_ONCE, void*, void**) {
  index = FlsAlloc(&hand_over);
  if (index != FLS_OUT_OF_INDEXES) index_made.store(true, std::memory_order_release);
  return TRUE;
}

bool index_ready() noexcept {
  InitOnceExecuteOnce(&index_once, &make_index, nullptr, nullptr);
  return index_made.load(std::memory_order_acquire);
}

// Made as the library loads; freed as it is unloaded, so that no thread
// that ends later calls a callback whose code is gone. Freeing it calls the
// callback for the threads that still hold a value.
struct index_owner {
  index_owner() { index_ready(); }
  index_owner(index_owner const&) = delete;
  index_owner& operator=(index_owner const&) = delete;
  ~index_owner() {
    if (index_made.exchange(false, std::memory_order_acq_rel)) FlsFree(index);
  }
} const owner;

}  // namespace

void* held() noexcept {
  if (!index_ready()) return nullptr;
  // FlsGetValue clears the thread's last error; the callable, and whoever
  // reads the error after a run, keep the one they had.
  DWORD const last_error = GetLastError();
  void* const value = FlsGetValue(index);
  SetLastError(last_error);
  return value;
}

bool hold(void* value, end_function at_end) noexcept {
  if (!index_ready()) return false;
  at_thread_end.store(at_end, std::memory_order_release);
  return FlsSetValue(index, value) != 0;
}

}  // namespace tavik::system::thread_end
