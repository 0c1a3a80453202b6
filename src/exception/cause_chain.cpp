#include "cause_chain.hpp"

#include "demangle/demangle.hpp"
#include "monitor/report_text.hpp"

#include <tavik/execution_monitor.hpp>

#include <cstring>
#include <exception>
#include <string>
#include <typeinfo>

namespace tavik::detail {
namespace {

void copy_text(char const* text, cause_chain::level& level) {
  text = printable_text(text);
  std::size_t length = 0;
  while (text[length] != '\0' && length < cause_chain::text_size - 1) ++length;
  std::memcpy(level.text, text, length);
  level.text[length] = '\0';
  level.text_length = length;
  level.text_cut = text[length] != '\0';
  level.has_text = true;
}

// The kinds whose text the monitor reports; nothing for any other.
void read_text(thrown_object const& e, cause_chain::level& level) {
  level.has_text = false;
  level.text[0] = '\0';
  level.text_length = 0;
  level.text_cut = false;
  if (!e.type) return;
  if (void const* const part = find_base_part(typeid(std::exception), e.type, e.object)) {
    copy_text(static_cast<std::exception const*>(part)->what(), level);
  } else if (*e.type == typeid(char const*) || *e.type == typeid(char*)) {
    // The object of a thrown pointer is the pointer.
    copy_text(*static_cast<char const* const*>(e.object), level);
  } else if (*e.type == typeid(std::string)) {
    copy_text(static_cast<std::string const*>(e.object)->c_str(), level);
  }
}

void read_type(thrown_object const& e, cause_chain::level& level, demangle_space& space) {
  char const* const mangled = e.type ? e.type->name() : "";
  demangle_result const r = demangle_type(mangled, level.type, cause_chain::type_size, space);
  level.type_length = drop_located_wrapper(level.type, r.length);
  level.type_cut = r.cut;
}

void read_place(thrown_object const& e, cause_chain::level& level) {
  auto const* const origin = static_cast<tavik::exception const*>(
      find_base_part(typeid(tavik::exception), e.type, e.object));
  level.file = origin ? origin->origin_file : nullptr;
  level.function = origin ? origin->origin_function : nullptr;
  // As a record's location takes it: -1 is no line.
  level.line =
      origin && origin->origin_line != -1 ? static_cast<unsigned int>(origin->origin_line) : 0u;
}

void read_level(thrown_object const& e, cause_chain::level& level, demangle_space& space) {
  read_type(e, level, space);
  read_text(e, level);
  read_place(e, level);
}

// The level nested in `e`; none where it has no nested part, or one made
// where no exception was handled. A copy of the held pointer counts one
// more holder; the object stays alive after it, since `e`'s own nested
// part holds it too. A rethrow would allocate a new exception in the
// runtime instead.
thrown_object nested_in(thrown_object const& e) {
  void const* const part = find_base_part(typeid(std::nested_exception), e.type, e.object);
  if (!part) return {nullptr, nullptr};
  return thrown_object_of(static_cast<std::nested_exception const*>(part)->nested_ptr());
}

// Past this many levels a chain is taken to loop: nested_exception's
// assignment can make one hold itself.
constexpr std::size_t longest_walk = std::size_t{1} << 16;

}  // namespace

std::size_t drop_located_wrapper(char* name, std::size_t length) noexcept {
  static constexpr char wrapper[] = "tavik::detail::located_exception<";
  constexpr std::size_t wrapper_length = sizeof wrapper - 1;
  if (length <= wrapper_length || std::memcmp(name, wrapper, wrapper_length) != 0) return length;
  std::size_t kept = length - wrapper_length;
  std::memmove(name, name + wrapper_length, kept);
  // Its closing bracket, and the blank that a name ending in one of its
  // own puts before it; a name cut short has neither.
  if (name[kept - 1] == '>') --kept;
  if (kept > 0 && name[kept - 1] == ' ') --kept;
  name[kept] = '\0';
  return kept;
}

void read_cause_chain(thrown_object outer, cause_chain& chain, demangle_space& space) noexcept {
  chain.count = 0;
  chain.cut = false;
  // The outermost levels are read as they come; past them only the last
  // one reached is, the root, which says most of what went wrong.
  constexpr std::size_t outermost = cause_chain::max_levels - 1;
  thrown_object e = outer;
  thrown_object last{nullptr, nullptr};
  std::size_t past_outermost = 0;
  for (std::size_t walked = 0; walked < longest_walk; ++walked) {
    thrown_object const inner = nested_in(e);
    if (!inner.object) break;
    if (chain.count < outermost) {
      read_level(inner, chain.levels[chain.count++], space);
    } else {
      last = inner;
      ++past_outermost;
    }
    e = inner;
  }
  if (!last.object) return;
  chain.cut = past_outermost > 1;
  read_level(last, chain.levels[chain.count++], space);
}

}  // namespace tavik::detail
