// Where the system's own number is not known: the standard library's id,
// which tells the process's threads apart.
#include "system/thread_number.hpp"

#include <functional>
#include <thread>

namespace tavik::system {

unsigned long long thread_number() noexcept {
  return std::hash<std::thread::id>()(std::this_thread::get_id());
}

}  // namespace tavik::system
