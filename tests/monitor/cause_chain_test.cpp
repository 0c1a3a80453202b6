// The chain of exceptions nested in a thrown one: each level's type and
// text, copied into the chain's own storage, at most eight levels.
#include "exception/cause_chain.hpp"

#include "demangle/demangle.hpp"

#include <tavik/throw.hpp>

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace user {
struct null_what : std::exception {
  char const* what() const noexcept override { return nullptr; }
};
template <int N>
struct level_error : std::runtime_error {
  explicit level_error(std::string const& text) : std::runtime_error(text) {}
};
// A class of its own kind: no text.
struct unknown_kind {
  int code = 3;
};
// A type whose name does not fit a level.
template <typename... T>
struct long_named : std::logic_error {
  long_named() : std::logic_error("long") {}
};
// A type whose mangling the demangler does not read.
typedef float float4 __attribute__((vector_size(16)));
// A nested part holding nothing: made outside any handler.
struct empty_nested : std::runtime_error, std::nested_exception {
  empty_nested() : std::runtime_error("empty") {}
};
}  // namespace user

namespace {

using tavik::detail::cause_chain;
using tavik::detail::current_thrown_object;
using tavik::detail::read_cause_chain;

// The demangler's room for every read of these tests.
tavik::detail::demangle_space space;

std::string demangled(std::type_info const& type) {
  int status = 0;
  char* const text = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string result = text ? text : type.name();
  std::free(text);
  return result;
}

std::string type_of(cause_chain::level const& level) {
  return std::string(level.type, level.type_length);
}
std::string text_of(cause_chain::level const& level) {
  return std::string(level.text, level.text_length);
}

// Storage that a chain was read into before: the library reuses it, so
// nothing of a level may be left as it was.
std::unique_ptr<cause_chain> used_storage() {
  auto chain = std::make_unique<cause_chain>();
  // Ones: every flag true (a valid bool), every length and text wrong.
  std::memset(static_cast<void*>(chain.get()), 1, sizeof *chain);
  return chain;
}

// Throws `inner`, and in its handler std::throw_with_nested(outer); reads
// the chain of what comes out. The chain is read into storage that
// outlives every exception object.
template <typename Inner, typename Outer>
std::unique_ptr<cause_chain> chain_of_nested(Inner inner, Outer outer,
                                             std::string* nested_type = nullptr) {
  auto chain = used_storage();
  try {
    try {
      throw inner;
    } catch (...) {
      std::throw_with_nested(outer);
    }
  } catch (...) {
    read_cause_chain(current_thrown_object(), *chain, space);
    if (nested_type) {
      try {
        throw;
      } catch (std::exception const& e) {
        *nested_type = demangled(typeid(e));
      }
    }
  }
  return chain;
}

TEST(cause_chain, has_no_level_without_a_nested_part) {
  auto const storage = used_storage();
  cause_chain& chain = *storage;
  try {
    throw std::runtime_error("alone");
  } catch (...) {
    read_cause_chain(current_thrown_object(), chain, space);
  }
  EXPECT_EQ(chain.count, 0u);
  EXPECT_FALSE(chain.cut);
  try {
    throw user::empty_nested();
  } catch (...) {
    read_cause_chain(current_thrown_object(), chain, space);
  }
  EXPECT_EQ(chain.count, 0u);
  read_cause_chain({nullptr, nullptr}, chain, space);
  EXPECT_EQ(chain.count, 0u);
}

TEST(cause_chain, reads_two_levels_with_their_real_types_and_texts) {
  auto chain = used_storage();
  std::string middle_type;
  try {
    try {
      try {
        throw std::out_of_range("first");
      } catch (...) {
        std::throw_with_nested(std::runtime_error("second"));
      }
    } catch (std::exception const& e) {
      middle_type = demangled(typeid(e));
      std::throw_with_nested(user::level_error<3>("third"));
    }
  } catch (...) {
    read_cause_chain(current_thrown_object(), *chain, space);
  }
  // The objects are gone; the chain's copies are not.
  ASSERT_EQ(chain->count, 2u);
  EXPECT_FALSE(chain->cut);
  // The runtime's class that carries the nested part, and what it derives
  // from.
  EXPECT_EQ(type_of(chain->levels[0]), middle_type);
  EXPECT_NE(middle_type.find("runtime_error"), std::string::npos) << middle_type;
  EXPECT_TRUE(chain->levels[0].has_text);
  EXPECT_EQ(text_of(chain->levels[0]), "second");
  EXPECT_EQ(type_of(chain->levels[1]), demangled(typeid(std::out_of_range)));
  EXPECT_EQ(text_of(chain->levels[1]), "first");
  EXPECT_FALSE(chain->levels[1].type_cut);
  EXPECT_FALSE(chain->levels[1].text_cut);
}

// Each level nests the one thrown before it.
void throw_levels(int left) {
  if (left == 1) throw std::invalid_argument("level 1");
  try {
    throw_levels(left - 1);
  } catch (...) {
    std::throw_with_nested(std::runtime_error("level " + std::to_string(left)));
  }
}

TEST(cause_chain, keeps_the_outermost_levels_and_the_root_and_marks_the_cut) {
  // Ten exceptions: nine nested in the outermost, one of them past the cut.
  for (int exceptions : {10, 12}) {
    auto const storage = used_storage();
    cause_chain& chain = *storage;
    try {
      throw_levels(exceptions);
    } catch (...) {
      read_cause_chain(current_thrown_object(), chain, space);
    }
    ASSERT_EQ(chain.count, cause_chain::max_levels) << exceptions;
    EXPECT_TRUE(chain.cut) << exceptions;
    for (std::size_t i = 0; i + 1 < chain.count; ++i)
      EXPECT_EQ(text_of(chain.levels[i]), "level " + std::to_string(exceptions - 1 - int(i)));
    EXPECT_EQ(text_of(chain.levels[7]), "level 1") << exceptions;
    EXPECT_EQ(type_of(chain.levels[7]), demangled(typeid(std::invalid_argument)));
  }
  // Eight nested levels exactly: all of them, no cut.
  auto const storage = used_storage();
  cause_chain& chain = *storage;
  try {
    throw_levels(9);
  } catch (...) {
    read_cause_chain(current_thrown_object(), chain, space);
  }
  EXPECT_EQ(chain.count, 8u);
  EXPECT_FALSE(chain.cut);
  EXPECT_EQ(text_of(chain.levels[7]), "level 1");
  EXPECT_EQ(type_of(chain.levels[7]), demangled(typeid(std::invalid_argument)));
}

// A nested part that a program pointed back at its own exception: the
// chain loops, and the read ends all the same.
struct looped : std::runtime_error, std::nested_exception {
  looped() : std::runtime_error("looped") {}
};

TEST(cause_chain, ends_a_chain_that_loops) {
  std::exception_ptr const held = std::make_exception_ptr(looped());
  looped* object = nullptr;
  try {
    std::rethrow_exception(held);
  } catch (looped& e) {
    object = &e;
    // Made in this handler, it holds `held` itself.
    std::nested_exception const holding_itself;
    static_cast<std::nested_exception&>(e) = holding_itself;
  }
  auto const storage = used_storage();
  read_cause_chain(tavik::detail::thrown_object_of(held), *storage, space);
  // Undone, or the exception would hold itself for ever.
  static_cast<std::nested_exception&>(*object) = std::nested_exception();
  EXPECT_EQ(storage->count, cause_chain::max_levels);
  EXPECT_TRUE(storage->cut);
  for (std::size_t i = 0; i < storage->count; ++i) EXPECT_EQ(text_of(storage->levels[i]), "looped");
}

// A level thrown with TAVIK_THROW: the type it was given, and its place;
// a level of the library's own exception base carries its place too.
TEST(cause_chain, reads_the_place_a_level_carries) {
  struct placed_case {
    std::unique_ptr<cause_chain> chain;
    std::string type;
    char const* file;
    unsigned int line;
  };
  unsigned int const throw_line = __LINE__ + 3;
  auto located = [] {
    try {
      TAVIK_THROW(std::out_of_range("index 7"));
    } catch (...) {
      std::throw_with_nested(std::runtime_error("outer"));
    }
  };
  auto chain_of = [](auto thrower) {
    auto chain = used_storage();
    try {
      thrower();
    } catch (...) {
      read_cause_chain(current_thrown_object(), *chain, space);
    }
    return chain;
  };
  placed_case const cases[] = {
      {chain_of(located), demangled(typeid(std::out_of_range)), __FILE__, throw_line},
      {chain_of_nested(tavik::exception("load", "config.cpp", 42), std::runtime_error("outer")),
       "tavik::exception", "config.cpp", 42},
      {chain_of_nested(tavik::exception("load", "config.cpp", -1), std::runtime_error("outer")),
       "tavik::exception", "config.cpp", 0},
      {chain_of_nested(std::out_of_range("index 7"), std::runtime_error("outer")),
       demangled(typeid(std::out_of_range)), nullptr, 0},
  };
  for (placed_case const& c : cases) {
    ASSERT_EQ(c.chain->count, 1u) << c.type;
    cause_chain::level const& level = c.chain->levels[0];
    EXPECT_EQ(type_of(level), c.type);
    EXPECT_EQ(level.line, c.line) << c.type;
    if (!c.file) {
      EXPECT_EQ(level.file, nullptr);
      EXPECT_EQ(level.function, nullptr);
      continue;
    }
    ASSERT_NE(level.file, nullptr) << c.type;
    EXPECT_STREQ(level.file, c.file);
    ASSERT_NE(level.function, nullptr) << c.type;
  }
  EXPECT_STREQ(cases[0].chain->levels[0].function, "operator()");
  EXPECT_STREQ(cases[1].chain->levels[0].function, "load");
}

TEST(cause_chain, names_the_type_a_located_throw_was_given) {
  struct name_case {
    char const* name;
    char const* shown;
  };
  name_case const cases[] = {
      {"tavik::detail::located_exception<std::out_of_range>", "std::out_of_range"},
      // A name ending in a template of its own, in both spellings.
      {"tavik::detail::located_exception<app::error<int> >", "app::error<int>"},
      {"tavik::detail::located_exception<app::error<int>>", "app::error<int>"},
      // Cut short: the rest as it is.
      {"tavik::detail::located_exception<app::error<int, ...", "app::error<int, ..."},
      {"app::located_exception<int>", "app::located_exception<int>"},
      {"tavik::detail::located_exception<", "tavik::detail::located_exception<"},
  };
  for (name_case const& c : cases) {
    char name[128];
    std::strcpy(name, c.name);
    std::size_t const length = tavik::detail::drop_located_wrapper(name, std::strlen(name));
    EXPECT_EQ(std::string(name, length), c.shown);
    EXPECT_EQ(name[length], '\0') << c.name;
  }
}

TEST(cause_chain, reads_each_kind_of_text) {
  struct expectation {
    char const* what;
    std::unique_ptr<cause_chain> chain;
    std::string type;
    bool has_text;
    std::string text;
  };
  std::vector<expectation> table;
  std::runtime_error const outer("outer");
  table.push_back({"null what()", chain_of_nested(user::null_what(), outer),
                   demangled(typeid(user::null_what)), true, "(null)"});
  table.push_back({"C string", chain_of_nested("a C string", outer), demangled(typeid(char const*)),
                   true, "a C string"});
  table.push_back({"empty what()", chain_of_nested(std::runtime_error(""), outer),
                   demangled(typeid(std::runtime_error)), true, ""});
  table.push_back({"char* (not const)",
                   chain_of_nested(const_cast<char*>(static_cast<char const*>("mutable")), outer),
                   demangled(typeid(char*)), true, "mutable"});
  table.push_back({"null C string", chain_of_nested(static_cast<char const*>(nullptr), outer),
                   demangled(typeid(char const*)), true, "(null)"});
  table.push_back({"std::string up to its NUL",
                   chain_of_nested(std::string("before\0after", 12), outer),
                   demangled(typeid(std::string)), true, "before"});
  table.push_back({"unknown kind", chain_of_nested(user::unknown_kind(), outer),
                   demangled(typeid(user::unknown_kind)), false, ""});
  table.push_back({"int", chain_of_nested(42, outer), "int", false, ""});
  // Shown mangled, and whole: not cut.
  table.push_back({"unknown mangling", chain_of_nested(user::float4{}, outer),
                   typeid(user::float4).name(), false, ""});
  for (auto const& e : table) {
    ASSERT_EQ(e.chain->count, 1u) << e.what;
    cause_chain::level const& level = e.chain->levels[0];
    EXPECT_EQ(type_of(level), e.type) << e.what;
    EXPECT_EQ(level.has_text, e.has_text) << e.what;
    EXPECT_EQ(text_of(level), e.text) << e.what;
    EXPECT_EQ(level.text[level.text_length], '\0') << e.what;
    EXPECT_EQ(level.type[level.type_length], '\0') << e.what;
    EXPECT_FALSE(level.text_cut) << e.what;
    EXPECT_FALSE(level.type_cut) << e.what;
    EXPECT_FALSE(e.chain->cut) << e.what;
  }
}

TEST(cause_chain, cuts_a_long_text_and_a_long_type_name) {
  std::string const long_text(600, 'x');
  auto const text_chain = chain_of_nested(std::runtime_error(long_text), std::logic_error("outer"));
  ASSERT_EQ(text_chain->count, 1u);
  cause_chain::level const& t = text_chain->levels[0];
  EXPECT_TRUE(t.text_cut);
  EXPECT_EQ(text_of(t), long_text.substr(0, cause_chain::text_size - 1));

  using long_type = user::long_named<std::vector<std::vector<std::string>>,
                                     std::vector<std::vector<std::wstring>>>;
  std::string const whole = demangled(typeid(long_type));
  ASSERT_GE(whole.size(), cause_chain::type_size);
  auto const type_chain = chain_of_nested(long_type(), std::logic_error("outer"));
  ASSERT_EQ(type_chain->count, 1u);
  cause_chain::level const& n = type_chain->levels[0];
  EXPECT_TRUE(n.type_cut);
  ASSERT_EQ(n.type_length, cause_chain::type_size - 1);
  std::size_t const kept = n.type_length - (sizeof tavik::detail::cut_mark - 1);
  EXPECT_EQ(type_of(n), whole.substr(0, kept) + tavik::detail::cut_mark);
  EXPECT_EQ(text_of(n), "long");
}

}  // namespace
