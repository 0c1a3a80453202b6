// What the probe's answer learnt of the search under way on a thread, kept
// for the thread until a conversion takes it.
#ifndef TAVIK_SRC_THROW_SITE_PENDING_SEARCH_HPP
#define TAVIK_SRC_THROW_SITE_PENDING_SEARCH_HPP

#include <tavik/throw_site.hpp>

#include <cstddef>
#include <typeinfo>

namespace tavik::detail {

struct pending_search {
  std::type_info const* type;
  void* object;
  bool armed;  // taken by no conversion yet
  std::size_t frame_count;
  bool frames_cut;
  bool rethrown;  // the search was started by one of the runtime's rethrows
  void const* frames[throw_site::max_frames];
  // A rethrown object that a break stopped for, to be kept by its
  // conversion; null when there is none.
  void* keep_object;
};

// The calling thread's. Plain data, zero-initialised: no constructor runs
// for it.
pending_search& pending_of_thread() noexcept;

// The calling thread's where it holds a search of `thrown` that no
// conversion took yet; else null.
pending_search* matching_pending(std::type_info const* thrown) noexcept;

// Takes this thread's storage for the facts now: where thread-local storage
// is emulated (mingw), its first use allocates, and a failed allocation
// ends the process.
void take_throw_site_storage() noexcept;

}  // namespace tavik::detail

#endif
