// Turning the machine's just-in-time debugger setting into a command line.
// The setting is outside input used as a printf format, so it is checked
// before anything is formatted.
#ifndef TAVIK_SRC_DEBUG_COMMAND_LINE_HPP
#define TAVIK_SRC_DEBUG_COMMAND_LINE_HPP

#include "platform.hpp"

#include <cstddef>
#include <cstdint>

namespace tavik::debug {

// Expands `stored`, the `stored_size` bytes that the registry query returned,
// into `command_line`. The template is the text before the first NUL among
// those bytes; it may hold "%%" and at most two integer conversions (d i u x
// X o, with flags, a width, a precision and the length modifiers l or ll),
// which receive `process_id` and then `event_value`: d and i see them as
// signed 32-bit numbers, the others as unsigned ones, whatever the modifier.
//
// Answers false, leaving `command_line` unspecified, when the bytes hold no
// NUL, when the template holds anything else after a '%', or when the
// expansion and its NUL do not fit. Reads no byte beyond
// min(stored_size, command_line_capacity).
bool expand_command_line(unsigned char const* stored, std::size_t stored_size,
                         std::uint32_t process_id, std::uint32_t event_value,
                         char (&command_line)[command_line_capacity]);

}  // namespace tavik::debug

#endif
