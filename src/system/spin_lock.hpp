// A lock for the library's few short sections on rare paths.
#ifndef TAVIK_SRC_SYSTEM_SPIN_LOCK_HPP
#define TAVIK_SRC_SYSTEM_SPIN_LOCK_HPP

#include <atomic>

namespace tavik::system {

// Held for a few instructions only, so a spin does: std::mutex would make
// the Windows DLL link a thread library, which a user's clang cross build
// does not give it. Constant-initialised, so it works before and after the
// static objects' lives.
class spin_lock {
 public:
  constexpr spin_lock() noexcept = default;
  spin_lock(spin_lock const&) = delete;
  spin_lock& operator=(spin_lock const&) = delete;

  void lock() noexcept {
    while (held_.test_and_set(std::memory_order_acquire)) {
    }
  }
  void unlock() noexcept { held_.clear(std::memory_order_release); }

 private:
  std::atomic_flag held_ = ATOMIC_FLAG_INIT;
};

}  // namespace tavik::system

#endif
