// The stop in a debugger at the throw of an exception that execute will
// convert, asked for by the monitor's break_at_throw_site or
// attach_at_throw_site.
#ifndef TAVIK_SRC_THROW_SITE_BREAK_AT_THROW_HPP
#define TAVIK_SRC_THROW_SITE_BREAK_AT_THROW_HPP

#include <typeinfo>

namespace tavik::detail {

// From the probe's answer, while the thrower's frames are still on the
// stack: breaks into the attached debugger, or, with `attach` and none
// attached, into the just-in-time debugger once it has attached. Before
// the break one line on the standard error says what happened and how
// many frames up the thrower is. An exception it stopped for once never
// stops it again; without a debugger it does nothing.
void break_at_throw(bool attach, std::type_info const& thrown, void* object);

// From the conversion as it begins, with the exception in hand: keeps a
// rethrown exception that the break stopped for, so that a rethrow of it
// elsewhere (another exception_ptr's, under another monitor) is known.
void keep_exception_stopped_for() noexcept;

}  // namespace tavik::detail

#endif
