// A frame as one line of text: its module and offset always, then the
// function and the source line where the platform knows them.
#include "trace/symbolize.hpp"

#include <tavik/throw_site.hpp>

#include <cstdarg>
#include <cstdio>

namespace tavik {
namespace trace {

namespace {

// Appends like snprintf, counting what did not fit, so that the caller
// learns the length of the whole text.
class text_out {
 public:
  text_out(char* out, std::size_t capacity) : out_(out), capacity_(capacity) {
    if (capacity_ != 0) out_[0] = '\0';
  }

  void add(char const* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::size_t const room = used_ < capacity_ ? capacity_ - used_ : 0;
    int const written = std::vsnprintf(room ? out_ + used_ : nullptr, room, format, arguments);
    va_end(arguments);
    if (written > 0) used_ += static_cast<std::size_t>(written);
  }

  std::size_t length() const { return used_; }

 private:
  char* out_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

}  // namespace

std::size_t write_facts(void const* call, frame_facts const& facts, char* out,
                        std::size_t capacity) {
  text_out text(out, capacity);
  if (facts.module_base)
    text.add("%s+0x%llx", facts.module[0] ? facts.module : "?",
             static_cast<unsigned long long>(facts.offset));
  else
    text.add("%p", call);
  if (facts.function[0]) text.add(" in %s", facts.function);
  // A file without a line is named alone, with no separator after it.
  if (facts.file[0]) text.add(facts.line ? " at %s:%u" : " at %s", facts.file, facts.line);
  return text.length();
}

}  // namespace trace

std::size_t describe_frame(void const* return_address, std::size_t inline_depth, char* out,
                           std::size_t capacity) {
  void const* const call = trace::call_before(return_address);
  trace::frame_facts facts;
  if (!trace::symbolize(call, inline_depth, facts)) {
    if (capacity != 0) out[0] = '\0';
    return 0;
  }
  return trace::write_facts(call, facts, out, capacity);
}

std::size_t describe_frame(void const* return_address, char* out, std::size_t capacity) {
  return describe_frame(return_address, 0, out, capacity);
}

}  // namespace tavik
