// The POSIX thread's end: a key with a destructor. The key is made on the
// first call, through pthread_once, which needs no heap; glibc keeps the
// values of its first 32 keys in the thread itself, so that storing one
// needs none either (a program that made more keys first may find the store
// refused, and its threads then take a slot for each conversion).
//
// A C++ thread_local with a destructor would do the same, but registers
// through __cxa_thread_atexit, which asks the heap on a thread's first use.
#include "thread_end.hpp"

#include "report_slot.hpp"

#include <pthread.h>

#include <atomic>

namespace tavik::detail::thread_end {
namespace {

pthread_once_t key_once = PTHREAD_ONCE_INIT;
pthread_key_t key;
std::atomic<bool> key_made{false};

void give_back(void* slot) { give_back_report_slot(static_cast<report_slot*>(slot)); }

void make_key() {
  if (pthread_key_create(&key, &give_back) == 0) key_made.store(true, std::memory_order_release);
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

report_slot* held_slot() noexcept {
  return key_ready() ? static_cast<report_slot*>(pthread_getspecific(key)) : nullptr;
}

bool hold(report_slot* slot) noexcept { return key_ready() && pthread_setspecific(key, slot) == 0; }

}  // namespace tavik::detail::thread_end
