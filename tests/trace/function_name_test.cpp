// Long function names made short where they say least: the parameters
// first, then the templates' arguments, then the leading qualifiers.
#include "trace/function_name.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

using tavik::trace::function_name_limit;
using tavik::trace::shorten_function_name;

std::string shortened(std::string const& name) {
  char out[512];
  std::size_t const length = shorten_function_name(name.c_str(), out, sizeof out);
  EXPECT_EQ(std::string(out).size(), length) << name;
  return out;
}

// A text of `length` characters that holds no bracket.
std::string filler(std::size_t length) { return std::string(length, 'x'); }

std::string const long_parameters = "std::map<int, " + filler(300) + "> const&, int";
std::string const long_arguments = "app::codec<" + filler(300) + ">";

TEST(FunctionName, KeepsANameThatFits) {
  std::string const fits = "int app::parse(" + filler(function_name_limit - 16) + ")";
  ASSERT_EQ(fits.size(), function_name_limit);
  EXPECT_EQ(shortened(fits), fits);
}

TEST(FunctionName, ShortensWhereANameSaysLeast) {
  struct named_case {
    std::string name;
    std::string shown;
  };
  named_case const cases[] = {
      // The parameters go first, the qualifiers after them stay.
      {"int app::parse(" + long_parameters + ") const", "int app::parse(...) const"},
      // The last parenthesis is the parameters: not an anonymous
      // namespace's, an operator's or a lambda's.
      {"(anonymous namespace)::run(" + long_parameters + ")", "(anonymous namespace)::run(...)"},
      {"app::sink::operator()(" + long_parameters + ")", "app::sink::operator()(...)"},
      {"app::grid::operator<<(" + long_parameters + ")", "app::grid::operator<<(...)"},
      {"app::grid::operator< <int>(" + long_parameters + ")", "app::grid::operator< <int>(...)"},
      {"app::cell::operator->(" + long_parameters + ")", "app::cell::operator->(...)"},
      {"operator<<(" + long_parameters + ")", "operator<<(...)"},
      {"bool app::less<" + long_arguments + ">::operator<=><int>(" + long_parameters + ")",
       "bool app::less<...>::operator<=><int>(...)"},
      // A name that merely ends in "operator" has no operator's symbol.
      {"void app::cooperator<" + long_arguments + ">(" + long_parameters + ")",
       "void app::cooperator<...>(...)"},
      {"void app::to_operator<" + long_arguments + ">(" + long_parameters + ")",
       "void app::to_operator<...>(...)"},
      {"void app::xoperator<" + long_arguments + ">(" + long_parameters + ")",
       "void app::xoperator<...>(...)"},
      {"xoperator<" + long_arguments + ">(" + long_parameters + ")", "xoperator<...>(...)"},
      {"app::run()::{lambda(int)#1}::operator()(" + long_parameters + ") const",
       "app::run()::{lambda(int)#1}::operator()(...) const"},
      // A lambda's own, where the name ends in its closure (DbgHelp's).
      {"app::run()::{lambda(" + long_parameters + ")#1}", "app::run()::{lambda(...)#1}"},
      // The parameters alone, where that is enough: the template's
      // arguments stay, up to a name of the limit's length exactly.
      {"int app::parse<" + filler(100) + ">(" + long_parameters + ")",
       "int app::parse<" + filler(100) + ">(...)"},
      {"app::f<" + filler(242) + ">(" + long_parameters + ")", "app::f<" + filler(242) + ">(...)"},
      // From the name's first character on, and past a stray closing
      // bracket (a name cut at its front).
      {"(" + long_parameters + ")", "(...)"},
      {">) app::run(" + long_parameters + ")", ">) app::run(...)"},
      // Then the templates' arguments, each list as a whole.
      {"void app::encode<" + long_arguments + ">(" + long_parameters + ")",
       "void app::encode<...>(...)"},
      {long_arguments + "::flush()", "app::codec<...>::flush()"},
      // A name cut before its parameters' end loses them all the same.
      {"app::parse(" + long_parameters, "app::parse(..."},
  };
  for (named_case const& c : cases) {
    ASSERT_GT(c.name.size(), function_name_limit) << c.shown;
    EXPECT_EQ(shortened(c.name), c.shown);
  }
}

// Past the 64 bracketed groups it keeps track of, the rest of the name
// stays as it is: the 64th here is the parameters, not the last.
TEST(FunctionName, LeavesTheBracketsPastTheSixtyFourthAsTheyAre) {
  std::string before;
  for (int i = 0; i < 63; ++i) before += "<>";
  std::string const after = "(b)(b)";
  EXPECT_EQ(shortened(before + "run(" + filler(200) + ")" + after), before + "run(...)" + after);
}

TEST(FunctionName, CutsLeadingQualifiersAtTheirSeparator) {
  std::string qualifiers;
  for (int i = 0; i < 40; ++i) qualifiers += "level" + std::to_string(i) + "::";
  std::string const shown = shortened(qualifiers + "parse(int)");
  ASSERT_LE(shown.size(), function_name_limit);
  EXPECT_EQ(shown.substr(0, 3), "...");
  // Cut just after a separator: the first kept qualifier is whole.
  std::size_t const first_end = shown.find("::");
  std::string const first = shown.substr(3, first_end - 3);
  EXPECT_NE(qualifiers.find("::" + first + "::"), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 10), "parse(int)");
}

// Wherever the cut falls (on a qualifier, on either colon of a "::"), the
// first qualifier kept is whole.
TEST(FunctionName, CutsAfterASeparatorWhereverTheCutFalls) {
  for (std::size_t pad = 0; pad < 4; ++pad) {
    std::string name;
    for (int i = 0; i < 100; ++i) name += "ab::";
    // The function's own name moves where the cut falls.
    std::string const shown = shortened(name + filler(pad) + "parse(int)");
    EXPECT_EQ(shown.substr(0, 7), "...ab::") << pad;
    EXPECT_LE(shown.size(), function_name_limit) << pad;
  }
}

// Of the limit's length once both are elided, a name is kept so; one too
// long for the room of 510 characters it is elided into keeps its start.
TEST(FunctionName, KeepsOrCutsAtTheEdgesOfItsRoom) {
  EXPECT_EQ(shortened(filler(242) + "::f<" + long_arguments + ">(" + long_parameters + ")"),
            filler(242) + "::f<...>(...)");
  std::string const fits = "a::" + filler(495) + "::parse(int)";
  ASSERT_EQ(fits.size(), 510u);
  std::string const kept = shortened(fits);
  EXPECT_EQ(kept.substr(0, 3), "...") << kept;
  EXPECT_EQ(kept.substr(kept.size() - 10), "parse(int)") << kept;
  std::string const too_long = fits + "x";
  EXPECT_EQ(shortened(too_long), too_long.substr(0, function_name_limit - 3) + "...");
}

TEST(FunctionName, CutsToTheBufferAndWritesNothingPastIt) {
  struct buffer_case {
    std::string name;
    std::size_t capacity;
  };
  // The last one is shortened first, and written in several parts.
  buffer_case const cases[] = {{"app::parse(int)", 8}, {"app::run", 8},
                               {"app::run", 9},        {"app::run", 2},
                               {"app::run", 1},        {"app::f(" + long_parameters + ")", 9}};
  for (buffer_case const& c : cases) {
    char out[16];
    std::memset(out, 'z', sizeof out);
    std::string const whole = shortened(c.name);
    std::size_t const kept = std::min(whole.size(), c.capacity - 1);
    EXPECT_EQ(shorten_function_name(c.name.c_str(), out, c.capacity), kept) << c.name;
    EXPECT_EQ(std::string(out), whole.substr(0, kept));
    EXPECT_EQ(std::string(out + c.capacity, sizeof out - c.capacity),
              std::string(sizeof out - c.capacity, 'z'))
        << c.name << ", " << c.capacity;
  }
  // No room at all: nothing written.
  EXPECT_EQ(shorten_function_name("app::run", nullptr, 0), 0u);
}

}  // namespace
