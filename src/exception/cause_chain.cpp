#include "cause_chain.hpp"

#include "demangle/demangle.hpp"
#include "monitor/report_text.hpp"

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
  level.type_length = r.length;
  level.type_cut = r.cut;
}

}  // namespace

void read_cause_chain(thrown_object outer, cause_chain& chain, demangle_space& space) noexcept {
  chain.count = 0;
  chain.cut = false;
  thrown_object e = outer;
  while (void const* const part = find_base_part(typeid(std::nested_exception), e.type, e.object)) {
    // A copy of the held pointer counts one more holder; the object stays
    // alive after it, since `e`'s own nested part holds it too. A rethrow
    // would allocate a new exception in the runtime instead.
    thrown_object const inner =
        thrown_object_of(static_cast<std::nested_exception const*>(part)->nested_ptr());
    // A nested_exception made where no exception was handled holds none.
    if (!inner.object) break;
    if (chain.count == cause_chain::max_levels) {
      chain.cut = true;
      break;
    }
    cause_chain::level& level = chain.levels[chain.count++];
    read_type(inner, level, space);
    read_text(inner, level);
    e = inner;
  }
}

}  // namespace tavik::detail
