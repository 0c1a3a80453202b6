/*
 * Checks the string range type and the callback handles that the monitor's headers share with
 * their users. The string tests cover how a range is built from a pointer, a length or two
 * pointers, how ranges compare, and how they print through a stream with width, fill and a failing
 * buffer. The callback tests count live copies of a callable to see when the handles release it,
 * then call handles made from different callables and handles that hold nothing. No test depends
 * on another's state.
 */
#include <tavik/unit_test/basic_cstring.hpp>
#include <tavik/unit_test/callback.hpp>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

namespace {

using tavik::unit_test::callback0;
using tavik::unit_test::callback1;
using tavik::unit_test::const_string;

TEST(BasicCstring, Constructors) {
  char const text[] = "abc\0def";
  EXPECT_EQ(const_string(text).size(), 3u);
  EXPECT_EQ(const_string(text).begin(), text);
  // An explicit length counts past the NUL: three letters, the NUL and three more give 7, where
  // the pointer alone gave 3.
  EXPECT_EQ(const_string(text, 7).size(), 7u);
  EXPECT_EQ(const_string(text, text + 2).end(), text + 2);

  const_string const from_null(static_cast<char const*>(nullptr));
  EXPECT_TRUE(from_null.empty());
  EXPECT_EQ(from_null.begin(), const_string::null_str());
  EXPECT_EQ(from_null.end(), const_string::null_str());
  EXPECT_EQ(const_string().begin(), const_string::null_str());
  EXPECT_EQ(*const_string::null_str(), '\0');

  char const empty[] = "";
  // Empty text keeps its own address; only a null pointer or no argument gives null_str().
  EXPECT_EQ(const_string(empty).begin(), empty);
  EXPECT_TRUE(const_string(empty).empty());
}

TEST(BasicCstring, RangeEquality) {
  char const no[] = {'n', 'o'};
  struct {
    const_string a, b;
    bool equal;
  } const cases[] = {
      {"no", const_string(no, 2), true},
      {"no", "No", false},
      {"no", "no ", false},
      {"no", "n", false},
      {"a\0b", const_string("a\0b", 3), false},  // the C string stops at the NUL
      {const_string("a\0b", 3), const_string("a\0b", 3), true},
      {const_string("a\0b", 3), const_string("a\0c", 3), false},
      {const_string(), "", true},
      {const_string(no, no), const_string(), true},
  };
  for (auto const& c : cases) {
    // The message is built from pointer and size, since some of these ranges hold a NUL or have no
    // terminator.
    EXPECT_EQ(c.a == c.b, c.equal) << std::string(c.a.begin(), c.a.size());
    EXPECT_EQ(c.a != c.b, !c.equal);
  }
}

TEST(BasicCstring, PrintsItsCharactersAsAStringWould) {
  char const unterminated[] = {'a', 'b', 'c'};  // nothing readable past the range
  struct {
    const_string text;
    int width;
    bool left;
    std::string shown;
  } const cases[] = {
      {const_string(unterminated, 3), 0, false, "abc"},
      {const_string("a\0b", 3), 0, false, std::string("a\0b", 3)},
      {const_string(unterminated, 3), 6, false, "...abc"},
      {const_string(unterminated, 3), 6, true, "abc..."},
      {const_string(unterminated, 3), 2, false, "abc"},  // never cut to the width
      {const_string(), 2, false, ".."},
      {const_string(), 0, false, ""},
  };
  for (auto const& c : cases) {
    std::ostringstream out;
    out << std::setfill('.') << (c.left ? std::left : std::right) << std::setw(c.width) << c.text
        << '|' << std::right << std::setw(3) << 7;
    // The trailing "|..7" checks the stream's state afterwards: a width left at 6 would pad the
    // '|', and a lost fill would show blanks before the 7.
    EXPECT_EQ(out.str(), c.shown + "|..7") << "width " << c.width;
    EXPECT_TRUE(out.good());
  }
}

// Takes a fixed number of characters, then refuses.
class short_buffer : public std::streambuf {
 public:
  explicit short_buffer(int room) : room_(room) {}
  std::string taken;

 private:
  // No put area is ever set, so each character written arrives here, and returning eof is what
  // tells the stream that the write failed.
  int_type overflow(int_type c) override {
    if (room_ == 0) return traits_type::eof();
    --room_;
    taken += traits_type::to_char_type(c);
    return c;
  }
  int room_;
};

TEST(BasicCstring, AFailedWriteFailsTheStream) {
  // Padded to width 4, "ab" needs four characters, so room for 3 is still one short. With room 2,
  // right alignment fails at the 'a' after two fills, left alignment at the first fill after "ab".
  for (int const room : {0, 1, 2, 3}) {  // refused in the padding, the text, the padding after
    for (bool const left : {false, true}) {
      short_buffer buffer(room);
      std::ostream out(&buffer);
      out << (left ? std::left : std::right) << std::setw(4) << const_string("ab");
      EXPECT_TRUE(out.bad()) << "room " << room << (left ? ", left" : ", right");
      EXPECT_EQ(buffer.taken.size(), static_cast<std::size_t>(room));
      EXPECT_EQ(out.width(), 0);
    }
  }
  std::ostringstream failed;
  failed.setstate(std::ios_base::failbit);
  failed << const_string("ab");
  EXPECT_EQ(failed.str(), "");
}

// A failed comparison shows the texts, not the bytes of two pointers.
TEST(BasicCstring, GoogleTestPrintsTheText) {
  EXPECT_EQ(testing::PrintToString(const_string("text, not bytes")), "text, not bytes");
  // Static because EXPECT_NONFATAL_FAILURE runs its statement in a function of its own, which
  // can't use this test's automatic variables.
  static char const other[] = "the other text";
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(const_string("the text"), const_string(other)),
                          "Which is: the other text");
}

// Counts its live objects in an int that must outlive them. The declared copy constructor leaves
// no implicit move, so a move would be counted as a copy too.
struct counted {
  explicit counted(int* live) : live_(live) { ++*live_; }
  counted(counted const& other) : live_(other.live_) { ++*live_; }
  ~counted() { --*live_; }
  int operator()() const { return 11; }
  int* live_;
};

TEST(Callback0, CopiesShareOneImplementationReleasedWithTheLastHandle) {
  int live = 0;
  {
    callback0<int> first{counted(&live)};
    EXPECT_EQ(live, 1);  // the temporary is gone; only the stored copy lives
    {
      callback0<int> second = first;
      callback0<int> third;
      third = second;
      EXPECT_EQ(live, 1);
      EXPECT_EQ(third(), 11);
    }
    // Two of the three handles are gone here, yet the callable must live on for `first`.
    EXPECT_EQ(live, 1);
  }
  EXPECT_EQ(live, 0);
}

int seven() { return 7; }

TEST(Callback0, TakesFunctionsLambdasAndConvertibleResults) {
  EXPECT_EQ(callback0<int>(&seven)(), 7);
  EXPECT_EQ(callback0<int>(seven)(), 7);
  // The lambda returns a char, which the handle converts to its int result.
  EXPECT_EQ(callback0<int>([] { return 'a'; })(), 'a');
  std::string captured = "abc";
  EXPECT_EQ(callback0<int>([captured] { return static_cast<int>(captured.size()); })(), 3);
}

TEST(Callback0, EmptyHandleFailsClearly) {
  callback0<int> const empty;
  EXPECT_FALSE(empty);
  EXPECT_THROW(empty(), std::bad_function_call);
}

TEST(Callback1, UnusedResultAcceptsAnyCallable) {
  int seen = 0;
  callback1<int const&> const observe([&seen](int const& v) { seen = v; });
  observe(5);
  EXPECT_EQ(seen, 5);
  callback1<int, int> const twice([](int v) { return 2 * v; });
  EXPECT_EQ(twice(21), 42);
}

TEST(Callback1, EmptyHandleFailsClearly) {
  callback1<int> const empty;
  EXPECT_FALSE(empty);
  EXPECT_TRUE(callback1<int>([](int) {}));
  EXPECT_THROW(empty(1), std::bad_function_call);
}

}  // namespace
