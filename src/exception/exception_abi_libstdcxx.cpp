// GCC's runtime (libstdc++ on Linux and with mingw-w64) declares in its
// public headers what is needed: the virtual __do_catch of std::type_info,
// which the personality routine calls to match a catch clause, and
// exception_ptr::__cxa_exception_type.
#include "exception_abi.hpp"
#include "exception_abi_runtime.hpp"

namespace tavik::detail {

void* find_base_part(std::type_info const& base, std::type_info const* thrown, void* object) {
  if (!thrown || !object) return nullptr;
  void* part = object;
  // What a catch clause for `base` asks: the part's address comes back in
  // `part`. One level of pointer, as the personality routine passes.
  return base.__do_catch(thrown, &part, 1) ? part : nullptr;
}

std::type_info const* held_exception_type(std::exception_ptr const& held, void*) noexcept {
  return held.__cxa_exception_type();
}

}  // namespace tavik::detail
