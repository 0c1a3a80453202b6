// The POSIX thread's end: a key with a destructor. The key is made on the
// first call, through pthread_once, which needs no heap; glibc keeps the
// values of its first 32 keys in the thread itself, so that storing one
// needs none either (a program that made more keys first may find the store
// refused, and its threads then take a slot for each conversion).
//
// A C++ thread_local with a destructor would do the same, but registers
// through __cxa_thread_atexit, which asks the heap on a thread's first use.
#include "system/thread_end.hpp"

#include <pthread.h>

#include <atomic>

namespace tavik::system::thread_end {
namespace {

pthread_once_t key_once = PTHREAD_ONCE_INIT;
pthread_key_t key;
std::atomic<bool> key_made{false};
// The caller's function, named before any value is stored.
std::atomic<end_function> at_thread_end{nullptr};

void hand_over(void* value) { at_thread_end.load(std::memory_order_acquire)(value); }

void make_key() {
  if (pthread_key_create(&key, &hand_over) == 0) key_made.store(true, std::memory_order_release);
}

bool key_ready() noexcept {
  pthread_once(&key_once, &make_key);
  return key_made.load(std::memory_order_acquire);
}

// Made as the library loads, among the program's first keys, which glibc
// keeps in the thread itself; deleted as the library is unloaded, so that
// no thread that ends later calls a destructor whose code is gone. The
// slots still held then are simply not given back.
struct key_owner {
  key_owner() { key_ready(); }
  key_owner(key_owner const&) = delete;
  key_owner& operator=(key_owner const&) = delete;
  ~key_owner() {
    if (key_made.exchange(false, std::memory_order_acq_rel)) pthread_key_delete(key);
  }
} const owner;

}  // namespace

void* held() noexcept { return key_ready() ? pthread_getspecific(key) : nullptr; }

bool hold(void* value, end_function at_end) noexcept {
  if (!key_ready()) return false;
  at_thread_end.store(at_end, std::memory_order_release);
  return pthread_setspecific(key, value) == 0;
}

}  // namespace tavik::system::thread_end
