// Arbitrary stored debugger settings through the expansion of the command
// line. The first eight bytes are the process id and the event value, the
// rest the bytes that the registry query returned. A template counts as
// acceptable here when a regular expression of the accepted conversions
// covers it, with at most two conversions and no field wider than the
// buffer; its reference expansion is one snprintf call over the whole
// template with the two numbers, typed as each conversion reads them. The
// expansion must accept exactly those whose reference fits the buffer, and
// give the reference's characters. The stored bytes and the command-line
// buffer lie on the heap at their exact sizes, so the address sanitizer
// sees any access beyond them.
#include "debug/command_line.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <regex>
#include <string>

namespace {

using tavik::debug::command_line_capacity;

enum class argument_type {
  int_type,
  unsigned_type,
  long_type,
  unsigned_long_type,
  long_long_type,
  unsigned_long_long_type
};

struct reference {
  bool acceptable = false;
  std::string expansion;
};

// Calls `use` with the number converted to what the conversion reads: the
// 32-bit value, signed for d and i, widened for the length modifiers.
template <typename Use>
int with_argument(argument_type type, std::uint32_t value, Use use) {
  auto const as_signed = static_cast<std::int32_t>(value);
  switch (type) {
    case argument_type::int_type:
      return use(static_cast<int>(as_signed));
    case argument_type::unsigned_type:
      return use(static_cast<unsigned>(value));
    case argument_type::long_type:
      return use(static_cast<long>(as_signed));
    case argument_type::unsigned_long_type:
      return use(static_cast<unsigned long>(value));
    case argument_type::long_long_type:
      return use(static_cast<long long>(as_signed));
    default:
      return use(static_cast<unsigned long long>(value));
  }
}

argument_type type_of(std::string const& modifier, char letter) {
  bool const is_signed = letter == 'd' || letter == 'i';
  if (modifier == "ll") {
    return is_signed ? argument_type::long_long_type : argument_type::unsigned_long_long_type;
  }
  if (modifier == "l")
    return is_signed ? argument_type::long_type : argument_type::unsigned_long_type;
  return is_signed ? argument_type::int_type : argument_type::unsigned_type;
}

bool fits(std::string const& digits) {
  std::size_t const significant = digits.find_first_not_of('0');
  if (significant == std::string::npos) return true;
  std::string const number = digits.substr(significant);
  return number.size() <= 3 && std::stoul(number) < command_line_capacity;
}

reference reference_of(std::string const& text, std::uint32_t process_id,
                       std::uint32_t event_value) {
  static std::regex const token("%%|%[-+ #0]*([0-9]*)(?:\\.([0-9]*))?(ll|l)?([diuxXo])|[^%]");
  reference r;
  argument_type types[2] = {argument_type::int_type, argument_type::int_type};
  int conversions = 0;
  std::size_t covered = 0;
  for (std::sregex_iterator it(text.begin(), text.end(), token), end; it != end; ++it) {
    std::smatch const& m = *it;
    if (static_cast<std::size_t>(m.position()) != covered) return r;
    covered += static_cast<std::size_t>(m.length());
    if (!m[4].matched) continue;  // a character or "%%"
    if (conversions == 2 || !fits(m[1].str()) || !fits(m[2].str())) return r;
    types[conversions++] = type_of(m[3].str(), m[4].str()[0]);
  }
  if (covered != text.size()) return r;

  char out[4 * command_line_capacity];
  int const length = with_argument(types[0], process_id, [&](auto first) {
    return with_argument(types[1], event_value, [&](auto second) {
      return std::snprintf(out, sizeof out, text.c_str(), first, second);
    });
  });
  if (length < 0 || static_cast<std::size_t>(length) >= command_line_capacity) return r;
  r.acceptable = true;
  r.expansion.assign(out, static_cast<std::size_t>(length));
  return r;
}

std::uint32_t number_at(std::uint8_t const* data) {
  return std::uint32_t{data[0]} << 24 | std::uint32_t{data[1]} << 16 | std::uint32_t{data[2]} << 8 |
         std::uint32_t{data[3]};
}

void fail(char const* what, std::string const& text, std::string const& detail) {
  std::fprintf(stderr, "command line fuzzer: %s\ntemplate: \"%s\"\n%s\n", what, text.c_str(),
               detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  if (size < 8) return 0;
  std::uint32_t const process_id = number_at(data);
  std::uint32_t const event_value = number_at(data + 4);
  std::size_t const stored_size = size - 8;

  // The template is what precedes the first NUL within the buffer's size.
  std::size_t const readable =
      stored_size < command_line_capacity ? stored_size : command_line_capacity;
  auto const* const stored_begin = reinterpret_cast<char const*>(data + 8);
  std::size_t const nul = std::string(stored_begin, readable).find('\0');
  std::string const text =
      nul == std::string::npos ? std::string() : std::string(stored_begin, nul);
  reference const expected =
      nul == std::string::npos ? reference{} : reference_of(text, process_id, event_value);

  auto const stored = std::make_unique<unsigned char[]>(stored_size ? stored_size : 1);
  std::memcpy(stored.get(), data + 8, stored_size);
  auto const command_line = std::make_unique<char[]>(command_line_capacity);
  auto& buffer = *reinterpret_cast<char(*)[command_line_capacity]>(command_line.get());

  bool const accepted =
      tavik::debug::expand_command_line(stored.get(), stored_size, process_id, event_value, buffer);
  if (accepted != expected.acceptable) {
    fail(accepted ? "accepted a template to refuse" : "refused an acceptable template", text,
         "reference: \"" + expected.expansion + "\"");
  }
  if (accepted) {
    auto const* const end =
        static_cast<char const*>(std::memchr(buffer, '\0', command_line_capacity));
    if (!end) fail("no NUL in the command line", text, "");
    std::string const got(buffer, static_cast<std::size_t>(end - buffer));
    if (got != expected.expansion) {
      fail("expansion differs", text,
           "expected: \"" + expected.expansion + "\"\ngot:      \"" + got + "\"");
    }
  }
  return 0;
}
