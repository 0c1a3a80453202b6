#include "trace/function_name.hpp"

#include <cctype>
#include <cstring>

namespace tavik::trace {
namespace {

bool is_identifier(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The length of "operator" at `at` and of the symbol after it, whose
// angle brackets ("operator<<", "operator->", "operator<=>") open or close
// nothing; 0 where no operator's name starts there. A call's or a
// subscript's brackets ("operator()") are balanced, and read as any others.
std::size_t operator_symbol(char const* name, std::size_t at) {
  constexpr char word[] = "operator";
  constexpr std::size_t word_length = sizeof word - 1;
  if (std::strncmp(name + at, word, word_length) != 0) return 0;
  if (at > 0 && is_identifier(name[at - 1])) return 0;
  return word_length + std::strspn(name + at + word_length, "<>=-*");
}

// The brackets at the top level of a name, parentheses and angle
// brackets: where each one's contents begin and end (at the name's end for
// one left open). Braces and square brackets hold no parameters or
// template arguments of the name's own ("{lambda(int)#1}", "[abi:cxx11]"):
// their contents count as the name's.
struct group {
  char opening;
  std::size_t begin;
  std::size_t end;
};
constexpr std::size_t most_groups = 64;

struct groups {
  group found[most_groups];
  std::size_t count = 0;
};

// Past most_groups, the groups are left as they are.
void find_groups(char const* name, std::size_t length, groups& g) {
  std::size_t depth = 0;
  bool kept = false;  // the group open at the top level is one of g's
  for (std::size_t i = 0; i < length; ++i) {
    if (std::size_t const skipped = operator_symbol(name, i)) {
      i += skipped - 1;
      continue;
    }
    char const c = name[i];
    if (c == '(' || c == '<') {
      if (depth++ != 0) continue;
      kept = g.count < most_groups;
      if (kept) g.found[g.count++] = {c, i + 1, length};
    } else if ((c == ')' || c == '>') && depth > 0) {
      if (--depth == 0 && kept) g.found[g.count - 1].end = i;
    }
  }
}

// Appends to `out` as far as it has room, counting what did not fit.
class name_out {
 public:
  name_out(char* out, std::size_t capacity) : out_(out), capacity_(capacity) {}
  void add(char const* text, std::size_t length) {
    std::size_t const room = capacity_ > used_ ? capacity_ - used_ - 1 : 0;
    if (room > 0) std::memcpy(out_ + used_, text, length < room ? length : room);
    used_ += length;
  }
  // NUL-terminates what was written and answers its length.
  std::size_t end() {
    if (capacity_ == 0) return 0;
    std::size_t const kept = used_ < capacity_ ? used_ : capacity_ - 1;
    out_[kept] = '\0';
    return kept;
  }
  std::size_t used() const { return used_; }

 private:
  char* out_;
  std::size_t capacity_;
  std::size_t used_ = 0;
};

constexpr char elided[] = "...";
constexpr std::size_t elided_length = sizeof elided - 1;

// What goes from a long name: its parameters, or its templates' arguments
// as well.
enum class elision { parameters, parameters_and_templates };

// The name with the chosen groups' contents elided; answers its length.
std::size_t write_elided(char const* name, std::size_t length, groups const& g, elision what,
                         name_out& out) {
  group const* const end = g.found + g.count;
  group const* parameters = nullptr;
  for (group const* each = g.found; each != end; ++each)
    if (each->opening == '(') parameters = each;
  std::size_t at = 0;
  for (group const* each = g.found; each != end; ++each) {
    bool const chosen =
        each == parameters || (what == elision::parameters_and_templates && each->opening == '<');
    if (!chosen || each->end - each->begin <= elided_length) continue;
    out.add(name + at, each->begin - at);
    out.add(elided, elided_length);
    at = each->end;
  }
  out.add(name + at, length - at);
  return out.used();
}

}  // namespace

std::size_t shorten_function_name(char const* name, char* out, std::size_t capacity) {
  std::size_t const length = std::strlen(name);
  name_out text(out, capacity);
  if (length <= function_name_limit) {
    text.add(name, length);
    return text.end();
  }
  groups g;
  find_groups(name, length, g);
  name_out counting(nullptr, 0);
  if (write_elided(name, length, g, elision::parameters, counting) <= function_name_limit) {
    write_elided(name, length, g, elision::parameters, text);
    return text.end();
  }
  // Both elided, then the qualifiers cut from the front: what is left
  // ends with the function's own name.
  char both[function_name_limit * 2 + 1];
  name_out whole(both, sizeof both);
  write_elided(name, length, g, elision::parameters_and_templates, whole);
  std::size_t const both_length = whole.end();
  if (whole.used() <= function_name_limit) {
    text.add(both, both_length);
    return text.end();
  }
  std::size_t const room = function_name_limit - elided_length;
  // Too long even to hold: its beginning, marked.
  if (whole.used() != both_length) {
    text.add(both, room);
    text.add(elided, elided_length);
    return text.end();
  }
  char const* tail = both + both_length - room;
  if (char const* const boundary = std::strstr(tail, "::")) tail = boundary + 2;
  text.add(elided, elided_length);
  text.add(tail, static_cast<std::size_t>(both + both_length - tail));
  return text.end();
}

}  // namespace tavik::trace
