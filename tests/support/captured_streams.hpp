// Takes over the standard output and error streams while it lives.
#ifndef VEXLO_TESTS_SUPPORT_CAPTURED_STREAMS_HPP
#define VEXLO_TESTS_SUPPORT_CAPTURED_STREAMS_HPP

#include <cstddef>
#include <iostream>
#include <streambuf>
#include <string>

namespace vexlo_test {

// Keeps what is written to it in a fixed array, so that a heap that
// refuses can neither lose characters nor add any.
class recording_buffer : public std::streambuf {
 public:
  std::string text() const { return std::string(chars_, size_); }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (size_ == sizeof chars_) return traits_type::eof();
    chars_[size_++] = traits_type::to_char_type(c);
    return c;
  }

 private:
  char chars_[2048];
  std::size_t size_ = 0;
};

class captured_streams {
 public:
  captured_streams() : old_out_(std::cout.rdbuf(&out_)), old_err_(std::cerr.rdbuf(&err_)) {}
  ~captured_streams() {
    std::cout.rdbuf(old_out_);
    std::cerr.rdbuf(old_err_);
  }
  captured_streams(captured_streams const&) = delete;
  captured_streams& operator=(captured_streams const&) = delete;

  std::string out() const { return out_.text(); }
  std::string err() const { return err_.text(); }

 private:
  recording_buffer out_, err_;
  std::streambuf* old_out_;
  std::streambuf* old_err_;
};

}  // namespace vexlo_test

#endif
