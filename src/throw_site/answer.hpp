// The probe's answer: what the throw site does while the runtime searches
// for a handler.
#ifndef TAVIK_SRC_THROW_SITE_ANSWER_HPP
#define TAVIK_SRC_THROW_SITE_ANSWER_HPP

#include "search_probe.hpp"

#include <typeinfo>

namespace tavik::detail {

// Remembers the thrown type and object for the thread's conversion, takes
// the thrower's frames for a capturing probe, and breaks into an attached
// debugger for a breaking one. A search_answer: answers false.
bool on_handler_search(probe_kind kind, std::type_info const* thrown, void* object);

}  // namespace tavik::detail

#endif
