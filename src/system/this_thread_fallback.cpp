// Where the system's own services are not known: the standard library's.
#include "system/this_thread.hpp"

#include <chrono>
#include <functional>
#include <thread>

namespace tavik::system {

// Tells the process's threads apart, if nothing more.
unsigned long long thread_number() noexcept {
  return std::hash<std::thread::id>()(std::this_thread::get_id());
}

void wait_forever() noexcept {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

}  // namespace tavik::system
