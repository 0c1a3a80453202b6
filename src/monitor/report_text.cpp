#include "report_text.hpp"

#include <cstring>

namespace tavik::detail {
namespace {

// glibc's strerror allocates a text for a number it does not know;
// strerror_r writes it into the caller's buffer. Its GNU form returns the
// text, the POSIX form a status.
[[maybe_unused]] char const* strerror_r_text(char const* text, char const*) { return text; }
[[maybe_unused]] char const* strerror_r_text(int status, char const* scratch) {
  return status == 0 ? scratch : "Unknown error";
}

}  // namespace

char const* error_text(long number, error_text_buffer& scratch) {
#if defined(_WIN32)
  (void)scratch;
  return std::strerror(static_cast<int>(number));
#else
  return strerror_r_text(strerror_r(static_cast<int>(number), scratch, sizeof scratch), scratch);
#endif
}

}  // namespace tavik::detail
