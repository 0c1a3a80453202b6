// glibc's strerror allocates a text for a number it does not know;
// strerror_r writes it into the caller's buffer.
#include "system/error_text.hpp"

#include <cstring>

namespace tavik::system {
namespace {

// Its GNU form returns the text, the POSIX form a status.
[[maybe_unused]] char const* strerror_r_text(char const* text, char const*) { return text; }
[[maybe_unused]] char const* strerror_r_text(int status, char const* scratch) {
  return status == 0 ? scratch : "Unknown error";
}

}  // namespace

char const* error_text(long number, error_text_buffer& scratch) {
  return strerror_r_text(strerror_r(static_cast<int>(number), scratch, sizeof scratch), scratch);
}

}  // namespace tavik::system
