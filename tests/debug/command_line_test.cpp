// The rules for expanding the just-in-time debugger setting.
#include "debug/command_line.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using tavik::debug::command_line_capacity;
using tavik::debug::expand_command_line;

constexpr std::uint32_t pid = 4242;
constexpr std::uint32_t event_value = 17;

// The expansion of a NUL-terminated template, or "<refused>".
std::string expand(std::string const& text, std::uint32_t first = pid,
                   std::uint32_t second = event_value) {
  std::vector<unsigned char> stored(text.begin(), text.end());
  stored.push_back(0);
  char out[command_line_capacity];
  std::memset(out, '#', sizeof out);
  if (!expand_command_line(stored.data(), stored.size(), first, second, out)) return "<refused>";
  EXPECT_NE(std::memchr(out, '\0', sizeof out), nullptr);
  return out;
}

TEST(CommandLine, AcceptedTemplates) {
  struct {
    char const* text;
    char const* expanded;
  } const cases[] = {
      {"dbg -p %d -e %d", "dbg -p 4242 -e 17"},
      {"dbg -p %ld -e %ld", "dbg -p 4242 -e 17"},
      {"%lli %lld", "4242 17"},
      {"%u %x", "4242 11"},
      {"%X %o", "1092 21"},
      {"%lu %llX", "4242 11"},
      {"[%08d|%-5d]", "[00004242|17   ]"},
      {"%+d %#x", "+4242 0x11"},
      {"% d %#o", " 4242 021"},
      {"%.6d %5.3d", "004242   017"},
      {"100%% %d%%", "100% 4242%"},
      {"%d only the id", "4242 only the id"},
      {"no conversion at all", "no conversion at all"},
      {"", ""},
  };
  for (auto const& c : cases) EXPECT_EQ(expand(c.text), c.expanded) << c.text;
}

TEST(CommandLine, RefusedTemplates) {
  char const* const cases[] = {
      "%s",   "dbg %d %s", "%n",    "%d %n", "%p",     "%c",
      "%f",   "%e",        "%g",    "%a",    "%*d",    "%.*d",
      "%5*d", "%d %d %d",  "%hd",   "%hhd",  "%zd",    "%jd",
      "%td",  "%Lf",       "%I64d", "%I32d", "%qd",    "%lllx",
      "%1$d", "%'d",       "%",     "dbg %", "%5%",    "%-%",
      "%l",   "%ll",       "%.",    "%200d", "%.200d", "%99999999999999999999d",
      "%ls",  "%lc",       "%C",    "%S",    "%D",     "%:d",
      "%1:d", "%.:d",
  };
  for (char const* text : cases) EXPECT_EQ(expand(text), "<refused>") << text;
}

// Signed conversions see 32-bit signed numbers and the others unsigned ones,
// whatever the length modifier and whatever the width of long.
TEST(CommandLine, NumbersAreThirtyTwoBitWhateverTheModifier) {
  EXPECT_EQ(expand("%d %u", 0xFFFFFFFFu, 0xFFFFFFFFu), "-1 4294967295");
  EXPECT_EQ(expand("%ld %lu", 0x80000000u, 0x80000000u), "-2147483648 2147483648");
  EXPECT_EQ(expand("%lx %llX", 0xFFFFFFFFu, 0xFFFFFFFEu), "ffffffff FFFFFFFE");
  EXPECT_EQ(expand("%lli %llo", 0xFFFFFFFFu, 8u), "-1 10");
  // A conversion may write nothing at all.
  EXPECT_EQ(expand("[%.0d|%.0u]", 0, 0), "[|]");
}

TEST(CommandLine, ExpansionMustFitWithItsNul) {
  std::string const most(command_line_capacity - 1, 'a');
  EXPECT_EQ(expand(most), most);
  EXPECT_EQ(expand(std::string(190, 'a') + "%d%d"), std::string(190, 'a') + "424217");
  // The template fits but its expansion does not: nothing is cut.
  EXPECT_EQ(expand(std::string(194, 'a') + "%d%d"), "<refused>");
  EXPECT_EQ(expand("%199d"), std::string(195, ' ') + "4242");
  EXPECT_EQ(expand("%199d%d"), "<refused>");
  EXPECT_EQ(expand(std::string(197, 'a') + "%%"), std::string(197, 'a') + "%");
  EXPECT_EQ(expand(std::string(198, '%')), std::string(99, '%'));
}

// What snprintf makes of a template with one or two int conversions.
std::string formatted(std::string const& text) {
  char out[1024];
  int const written = std::snprintf(out, sizeof out, text.c_str(), static_cast<int>(pid),
                                    static_cast<int>(event_value));
  return written < 0 ? "<snprintf failed>" : std::string(out, static_cast<std::size_t>(written));
}

// Flags may come in any order and repeat; the expansion follows snprintf's
// rules for them ('-' beats '0', so does a precision).
TEST(CommandLine, FlagsCombineAsSnprintfTakesThem) {
  char const* const cases[] = {
      "%0-5d|", "%-05d|", "%0+d", "%+0d",   "%0+8d",  "%+08d",   "% 08d",        "%0 8d",
      "%#08x",  "%0#8x",  "%00d", "%0-0d|", "%08.3d", "%-+08d|", "%0-+ #8x|%0d",
  };
  for (char const* text : cases) EXPECT_EQ(expand(text), formatted(text)) << text;
  // The longest conversion the template can hold: 199 characters.
  std::string const longest = "%" + std::string(197, '-') + "u";
  EXPECT_EQ(expand(longest), formatted(longest));
}

// The buffer holds 199 characters and the NUL. Each expansion lands on that
// size by another path; the byte after the buffer must stay as it was.
TEST(CommandLine, ExpansionOfTheBuffersSizeIsRefusedWithoutWritingPastIt) {
  std::string const a195(195, 'a');
  struct {
    std::string text;
    std::size_t length;  // of the expansion
  } const cases[] = {
      {a195 + "%d", 199},  {std::string(196, 'a') + "%d", 200},  // a conversion ends it
      {"%195dabcd", 199},  {"%195dabcde", 200},                  // plain text ends it
      {"%195dabc%%", 199}, {"%195dabcd%%", 200},                 // a "%%" ends it
      {"%197d%d", 199},    {"%198d%d", 200},                     // the second conversion
      {"%.199d", 199},     {"%.198d%d", 200},                    // a precision
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(formatted(c.text).size(), c.length) << "the case itself is wrong";
    std::vector<unsigned char> stored(c.text.begin(), c.text.end());
    stored.push_back(0);
    char guarded[command_line_capacity + 1];
    std::memset(guarded, '#', sizeof guarded);
    auto& out = reinterpret_cast<char(&)[command_line_capacity]>(guarded);
    bool const accepted = expand_command_line(stored.data(), stored.size(), pid, event_value, out);
    EXPECT_EQ(accepted, c.length < command_line_capacity);
    if (accepted) EXPECT_EQ(std::string(guarded), formatted(c.text));
    EXPECT_EQ(guarded[command_line_capacity], '#');
  }
}

// The template ends at the first NUL among the bytes the query returned; with
// none there it is refused, and nothing past them is read.
TEST(CommandLine, OnlyTheReturnedBytesAreRead) {
  char out[command_line_capacity];
  struct {
    char const* name;
    std::vector<unsigned char> stored;
    std::size_t returned;
    char const* expanded;  // null: refused
  } cases[] = {
      {"NUL just past the returned bytes", {'d', 'b', 'g', 0}, 3, nullptr},
      {"nothing returned", {0}, 0, nullptr},
      {"full buffer without NUL", std::vector<unsigned char>(command_line_capacity, 'a'),
       command_line_capacity, nullptr},
      {"NUL only past the buffer", std::vector<unsigned char>(command_line_capacity + 1, 'a'),
       command_line_capacity + 1, nullptr},
      {"text after the NUL", {'d', ' ', '%', 'd', 0, '%', 's', 0}, 8, "d 4242"},
      {"NUL at the last byte", {}, command_line_capacity, nullptr},
  };
  cases[3].stored.back() = 0;
  cases[5].stored.assign(command_line_capacity, 'b');
  cases[5].stored.back() = 0;
  std::string const last_byte(command_line_capacity - 1, 'b');
  cases[5].expanded = last_byte.c_str();
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    bool const accepted = expand_command_line(c.stored.data(), c.returned, pid, event_value, out);
    EXPECT_EQ(accepted, c.expanded != nullptr);
    if (accepted && c.expanded) EXPECT_STREQ(out, c.expanded);
  }
}

}  // namespace
