// A non-owning range of characters: two pointers, the end excluded.
#ifndef TAVIK_UNIT_TEST_BASIC_CSTRING_HPP
#define TAVIK_UNIT_TEST_BASIC_CSTRING_HPP

#include <tavik/config.hpp>

#include <cstddef>
#include <cstring>
#include <iosfwd>
#include <type_traits>

namespace tavik {
namespace unit_test {
namespace ut_detail {

// The one static NUL of the process. It lives in the library so that ranges
// made in the library and in the caller's program point at the same address.
TAVIK_VEXLO_API char const* static_nul() noexcept;

}  // namespace ut_detail

template <typename CharT>
class basic_cstring {
 public:
  using value_type = CharT;
  using char_type = typename std::remove_const<CharT>::type;
  using pointer = CharT*;
  using iterator = CharT*;
  using size_type = std::size_t;

  // The empty range at null_str().
  basic_cstring() noexcept : first_(null_str()), last_(first_) {}

  // Up to the first NUL; a null pointer gives the empty range at null_str().
  basic_cstring(pointer s) noexcept  // NOLINT(google-explicit-constructor)
      : first_(s ? s : null_str()), last_(first_ + (s ? std::strlen(s) : 0)) {}

  basic_cstring(pointer first, pointer last) noexcept : first_(first), last_(last) {}

  basic_cstring(pointer s, size_type length) noexcept : first_(s), last_(s + length) {}

  iterator begin() const noexcept { return first_; }
  iterator end() const noexcept { return last_; }
  size_type size() const noexcept { return static_cast<size_type>(last_ - first_); }
  bool empty() const noexcept { return first_ == last_; }

  static pointer null_str() noexcept { return ut_detail::static_nul(); }

  // Equal lengths and equal bytes; any two empty ranges are equal. Hidden
  // friends, so that a C string on either side converts.
  friend bool operator==(basic_cstring const& a, basic_cstring const& b) noexcept {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.first_, b.first_, a.size()) == 0);
  }
  friend bool operator!=(basic_cstring const& a, basic_cstring const& b) noexcept {
    return !(a == b);
  }

  // Writes exactly the range's characters, padded to the stream's width as
  // a string would be. A template on the stream, so that only a program
  // that prints a range needs <ostream>.
  template <typename Traits>
  friend std::basic_ostream<char_type, Traits>& operator<<(
      std::basic_ostream<char_type, Traits>& out, basic_cstring const& s) {
    typename std::basic_ostream<char_type, Traits>::sentry ready(out);
    if (!ready) return out;
    auto const length = static_cast<decltype(out.width())>(s.size());
    auto const padding = out.width() > length ? out.width() - length : 0;
    bool const left = (out.flags() & out.adjustfield) == out.left;
    bool const written = (left || pad(out, padding)) &&
                         out.rdbuf()->sputn(s.begin(), length) == length &&
                         (!left || pad(out, padding));
    out.width(0);
    if (!written) out.setstate(out.badbit);
    return out;
  }

 private:
  template <typename Stream, typename Count>
  static bool pad(Stream& out, Count count) {
    for (; count > 0; --count) {
      if (Stream::traits_type::eq_int_type(out.rdbuf()->sputc(out.fill()),
                                           Stream::traits_type::eof()))
        return false;
    }
    return true;
  }

  pointer first_;
  pointer last_;
};

using const_string = basic_cstring<char const>;

}  // namespace unit_test
}  // namespace tavik

#endif
