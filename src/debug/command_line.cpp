#include "command_line.hpp"

#include <cstdio>
#include <cstring>

namespace tavik::debug {
namespace {

static_assert(sizeof(int) == 4, "conversions are formatted as 32-bit int");

// A width or precision that cannot fit the buffer is refused before
// formatting, so no number ever grows past it.
constexpr unsigned max_field = command_line_capacity - 1;

// One conversion, rebuilt without its length modifier: "%" flags width
// precision letter. The longest has five flags repeated freely, so its size
// is bounded by the template's own.
struct conversion {
  char form[command_line_capacity + 2];
  bool is_signed;
};

bool is_flag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads digits at `*at` into `*value`; false when the number cannot fit.
bool read_field(char const*& at, char const* end, unsigned* value) {
  *value = 0;
  while (at != end && is_digit(*at)) {
    *value = *value * 10 + static_cast<unsigned>(*at - '0');
    if (*value > max_field) return false;
    ++at;
  }
  return true;
}

// Parses the conversion after a '%' (at points past it); false for anything
// that is not an accepted integer conversion.
bool parse_conversion(char const*& at, char const* end, conversion* out) {
  char* form = out->form;
  *form++ = '%';
  while (at != end && is_flag(*at)) *form++ = *at++;
  char const* const width = at;
  unsigned ignored;
  if (!read_field(at, end, &ignored)) return false;
  if (at != end && *at == '.') {
    ++at;
    if (!read_field(at, end, &ignored)) return false;
  }
  std::memcpy(form, width, static_cast<std::size_t>(at - width));
  form += at - width;
  // Every accepted modifier names a type that holds a 32-bit number; the
  // number itself is always passed as an int, so the modifier is dropped.
  if (at != end && *at == 'l') {
    ++at;
    if (at != end && *at == 'l') ++at;
  }
  if (at == end) return false;
  char const letter = *at++;
  switch (letter) {
    case 'd':
    case 'i':
      out->is_signed = true;
      break;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      out->is_signed = false;
      break;
    default:
      return false;
  }
  *form++ = letter;
  *form = '\0';
  return true;
}

}  // namespace

bool expand_command_line(unsigned char const* stored, std::size_t stored_size,
                         std::uint32_t process_id, std::uint32_t event_value,
                         char (&command_line)[command_line_capacity]) {
  std::size_t const readable =
      stored_size < command_line_capacity ? stored_size : command_line_capacity;
  auto const* const nul = static_cast<unsigned char const*>(std::memchr(stored, '\0', readable));
  if (!nul) return false;

  char const* at = reinterpret_cast<char const*>(stored);
  char const* const end = reinterpret_cast<char const*>(nul);
  std::uint32_t const arguments[] = {process_id, event_value};
  std::size_t used_arguments = 0;
  std::size_t length = 0;  // characters written, NUL excluded

  while (at != end) {
    char const c = *at++;
    if (c != '%' || (at != end && *at == '%')) {
      if (c == '%') ++at;
      if (length + 1 >= command_line_capacity) return false;
      command_line[length++] = c;
      continue;
    }
    conversion conv;
    if (used_arguments == 2 || !parse_conversion(at, end, &conv)) return false;
    std::uint32_t const value = arguments[used_arguments++];
    std::size_t const room = command_line_capacity - length;
    int const written =
        conv.is_signed
            ? std::snprintf(command_line + length, room, conv.form, static_cast<int>(value))
            : std::snprintf(command_line + length, room, conv.form, static_cast<unsigned>(value));
    if (written < 0 || static_cast<std::size_t>(written) >= room) return false;
    length += static_cast<std::size_t>(written);
  }
  command_line[length] = '\0';
  return true;
}

}  // namespace tavik::debug
