/*
 * Collects the entries of the runtime's throwing functions and of execute's conversions, by which
 * the stack walk knows its ends, then has each probe's type record answer the handler search
 * through on_handler_search.
 */
#include "install.hpp"

#include "answer.hpp"
#include "stack_walk.hpp"

#include "system/loader.hpp"

#include <cxxabi.h>

#include <cstddef>
#include <exception>
#include <typeinfo>

namespace tavik::detail {
namespace {

// The walk tests for equality with the start of a frame's function, so it needs the code's own
// entry.
template <typename F>
void const* entry_of(F* function) {
  return system::code_of(reinterpret_cast<void const*>(function));
}

}  // namespace

void install_throw_site_probes(void const* const (&converting_runs)[probe_kind_count]) {
  walk_ends ends{};
  // The runtime's own beside each, where a sanitizer intercepts them
  // (libc++'s rethrow_exception calls the last of them).
  ends.throw_functions[0] = entry_of(&__cxxabiv1::__cxa_throw);
  // A null entry matches no frame: index_among skips it.
  ends.throw_functions[1] = system::runtime_definition("__cxa_throw");
  // visit_frame tells the two apart by index alone: a match at 1 is a throw, at 2 to 5 a rethrow.
  static_assert(first_rethrow_function == 2, "the throws come before the rethrows");
  ends.throw_functions[2] = entry_of(&__cxxabiv1::__cxa_rethrow);
  ends.throw_functions[3] =
      entry_of(static_cast<void (*)(std::exception_ptr)>(&std::rethrow_exception));
  ends.throw_functions[4] = system::runtime_definition("__cxa_rethrow");
  ends.throw_functions[5] = system::runtime_definition("__cxa_rethrow_primary_exception");
  for (std::size_t i = 0; i < probe_kind_count; ++i) ends.converting_runs[i] = converting_runs[i];
  // Set before the probes: once one is installed, its answer may walk the stack.
  set_walk_ends(ends);
  install_probe(typeid(quiet_probe), probe_kind::quiet, &on_handler_search);
  install_probe(typeid(capturing_probe), probe_kind::capturing, &on_handler_search);
  install_probe(typeid(breaking_probe), probe_kind::breaking, &on_handler_search);
  install_probe(typeid(capturing_breaking_probe), probe_kind::capturing_breaking,
                &on_handler_search);
  install_probe(typeid(attaching_probe), probe_kind::attaching, &on_handler_search);
  install_probe(typeid(capturing_attaching_probe), probe_kind::capturing_attaching,
                &on_handler_search);
}

}  // namespace tavik::detail
