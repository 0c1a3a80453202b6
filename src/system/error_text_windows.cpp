// The Windows C runtime keeps strerror's text per thread, and has no
// strerror_r.
#include "system/error_text.hpp"

#include <cstring>

namespace tavik::system {

char const* error_text(long number, error_text_buffer&) {
  return std::strerror(static_cast<int>(number));
}

}  // namespace tavik::system
