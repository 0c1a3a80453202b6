// The C runtime's text for an error number, without the heap. One file per
// system answers (error_text_posix.cpp, error_text_windows.cpp).
#ifndef TAVIK_SRC_SYSTEM_ERROR_TEXT_HPP
#define TAVIK_SRC_SYSTEM_ERROR_TEXT_HPP

namespace tavik::system {

// Room for the C runtime's text of any error number.
using error_text_buffer = char[64];

// The text may be written into `scratch`, so it lasts as long as that does.
char const* error_text(long number, error_text_buffer& scratch);

}  // namespace tavik::system

#endif
