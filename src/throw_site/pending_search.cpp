/*
 * Keeps one search record per thread, matched by the type record's address.
 */
#include "pending_search.hpp"

namespace tavik::detail {

pending_search& pending_of_thread() noexcept {
  thread_local pending_search pending;
  return pending;
}

pending_search* matching_pending(std::type_info const* thrown) noexcept {
  pending_search& pending = pending_of_thread();
  return pending.armed && thrown && pending.type == thrown ? &pending : nullptr;
}

void take_throw_site_storage() noexcept {
  // The volatile read cannot be optimised away, so the storage is really touched.
  static_cast<void>(*static_cast<char volatile*>(static_cast<void*>(&pending_of_thread())));
}

}  // namespace tavik::detail
