// Arbitrary texts through the conversion. The first byte picks the row (and
// for some rows the next bytes a number); the rest is the text, NULs and
// "%" included. Each record is checked against a message built here by
// plain string work: the row's prefix and the text up to its first NUL,
// cut to 510 characters, and the location of the row.
#include "support/located.hpp"
#include "support/record.hpp"

#include <tavik/execution_monitor.hpp>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using vexlo_test::cut;

struct any_what : std::exception {
  explicit any_what(char const* text) : text_(text) {}
  char const* what() const noexcept override { return text_; }
  char const* text_;
};

void check(bool holds, char const* what, std::string const& detail) {
  if (holds) return;
  std::fprintf(stderr, "conversion fuzzer: %s\n%s\n", what, detail.c_str());
  std::abort();
}

std::string up_to_nul(std::string const& bytes) { return bytes.substr(0, bytes.find('\0')); }

std::string shown(vexlo_test::record const& r) {
  std::ostringstream out;
  out << r;
  return out.str();
}

void run_and_check(tavik::unit_test::callback0<int> const& run,
                   vexlo_test::record const& expected) {
  tavik::execution_monitor monitor;
  try {
    monitor.execute(run);
  } catch (tavik::execution_exception const& e) {
    vexlo_test::record const got = vexlo_test::record_from(e);
    check(got == expected, "record differs",
          "expected: " + shown(expected) + "\ngot:      " + shown(got));
    check(e.what().size() <= vexlo_test::longest_message, "message longer than the cut",
          got.message);
    check(*e.what().end() == '\0', "no NUL after the message", got.message);
    return;
  }
  check(false, "no record", expected.message);
}

std::int32_t number_from(std::uint8_t const* data, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4 && i < size; ++i) value = value << 8 | data[i];
  return static_cast<std::int32_t>(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint8_t const row = data[0] % 6;
  std::string const bytes(reinterpret_cast<char const*>(data + 1), size - 1);
  // A NUL-terminated copy for the rows that take a C string.
  std::vector<char> c_text(bytes.begin(), bytes.end());
  c_text.push_back('\0');
  char const* const c_str = c_text.data();
  std::string const text = up_to_nul(bytes);

  vexlo_test::record expected;
  switch (row) {
    case 0:
      expected.message = cut("C string: " + text);
      run_and_check([c_str]() -> int { throw c_str; }, expected);
      break;
    case 1:
      expected.message = cut("std::string: " + text);
      run_and_check([&bytes]() -> int { throw bytes; }, expected);
      break;
    case 2:
      expected.message = cut("std::runtime_error: " + text);
      run_and_check([&bytes]() -> int { throw std::runtime_error(bytes); }, expected);
      break;
    case 3:
      expected.message = cut("std::exception: " + text);
      run_and_check([c_str]() -> int { throw any_what(c_str); }, expected);
      break;
    case 4: {
      // The text names the failed call; its first byte the error number.
      int const number = bytes.empty() ? 0 : static_cast<unsigned char>(bytes[0]) % 140;
      char const* const expression = c_str + (bytes.empty() ? 0 : 1);
      expected.message = cut(std::string("system_error produced by: ") + expression + ": " +
                             std::strerror(number));
      run_and_check(
          [number, expression]() -> int {
            errno = number;
            throw tavik::system_error(expression);
          },
          expected);
      break;
    }
    default: {
      // The first four bytes are the origin line, the rest the file name.
      std::int32_t const line = number_from(data + 1, size - 1);
      char const* const file = c_str + (bytes.size() < 4 ? bytes.size() : 4);
      expected.message = cut("std::runtime_error: " + std::string(file));
      expected.file = file;
      expected.line = line == -1 ? 0u : static_cast<unsigned int>(line);
      expected.function = "fuzzed_function";
      run_and_check(
          [file, line]() -> int {
            throw vexlo_test::located<>({"fuzzed_function", file, line}, file);
          },
          expected);
      break;
    }
  }
  return 0;
}
