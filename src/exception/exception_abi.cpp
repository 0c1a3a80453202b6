// What both runtimes share: an exception_ptr is one pointer, to the thrown
// object (the runtime's header lies before it), counted by the copies that
// hold it. Copying one adds to that count and allocates nothing.
#include "exception_abi.hpp"

#include "exception_abi_runtime.hpp"

#include <cstring>

namespace tavik::detail {

static_assert(sizeof(std::exception_ptr) == sizeof(void*),
              "an exception_ptr is the thrown object's address alone");

thrown_object thrown_object_of(std::exception_ptr const& held) noexcept {
  void* object = nullptr;
  std::memcpy(&object, static_cast<void const*>(&held), sizeof object);
  if (!object) return {nullptr, nullptr};
  return {held_exception_type(held, object), object};
}

thrown_object current_thrown_object() noexcept {
  // The runtime's handler keeps the object alive after this copy goes.
  std::exception_ptr const current = std::current_exception();
  return thrown_object_of(current);
}

}  // namespace tavik::detail
