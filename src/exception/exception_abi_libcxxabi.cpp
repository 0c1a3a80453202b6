// LLVM's libc++abi declares neither of the two in a public header, but
// both have a layout that it keeps fixed:
// - Its type records derive from a private base whose table of virtual
//   operations holds can_catch (libcxxabi_type_record.hpp).
// - The runtime's header before each thrown object ends with the fields of
//   the Itanium C++ ABI's __cxa_exception, from the exception's type to the
//   unwinder's header, which comes last; the fields that libc++abi adds on
//   64-bit targets (a reserved word and the reference count) lie before
//   them.
#include "exception_abi.hpp"
#include "exception_abi_runtime.hpp"
#include "libcxxabi_type_record.hpp"

#include <unwind.h>

#include <cstddef>
#include <cstring>

namespace tavik::detail {
namespace {

using libcxxabi::can_catch_slot;
using libcxxabi::can_catch_type;
using libcxxabi::table_of;

// The header's last fields, as far as the thrown object. On 32-bit
// targets libc++abi puts its reference count among them; no target of
// this library builds for those.
static_assert(sizeof(void*) == 8, "this layout of the header is that of 64-bit targets only");
struct header_end {
  std::type_info* exception_type;
  void (*exception_destructor)(void*);
  void (*unexpected_handler)();
  void (*terminate_handler)();
  void* next_exception;
  int handler_count;
  int handler_switch_value;
  unsigned char const* action_record;
  unsigned char const* language_specific_data;
  void* catch_temp;
  void* adjusted_ptr;
  _Unwind_Exception unwind_header;
};
static_assert(offsetof(header_end, unwind_header) + sizeof(_Unwind_Exception) == sizeof(header_end),
              "the thrown object follows the unwinder's header");

}  // namespace

void* find_base_part(std::type_info const& base, std::type_info const* thrown, void* object) {
  if (!thrown || !object) return nullptr;
  can_catch_type can_catch;
  std::memcpy(&can_catch, &table_of(base)[can_catch_slot], sizeof can_catch);
  void* part = object;
  return can_catch(&base, thrown, part) ? part : nullptr;
}

std::type_info const* held_exception_type(std::exception_ptr const&, void* object) noexcept {
  header_end const* const header =
      reinterpret_cast<header_end const*>(static_cast<char const*>(object) - sizeof(header_end));
  return header->exception_type;
}

}  // namespace tavik::detail
