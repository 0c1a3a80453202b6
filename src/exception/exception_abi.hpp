// What the library reads of exception objects through the C++ runtime's
// ABI (the Itanium C++ ABI of GCC's runtime and of LLVM's libc++abi):
// without a rethrow, without the heap, and without the thrown class's own
// type record, which a class compiled without RTTI does not have. The type
// records used come from the runtime, which keeps one for every thrown type.
#ifndef TAVIK_SRC_EXCEPTION_EXCEPTION_ABI_HPP
#define TAVIK_SRC_EXCEPTION_EXCEPTION_ABI_HPP

#include <exception>
#include <typeinfo>

namespace tavik::detail {

// An exception object as the runtime keeps it. Both null where there is
// none (no exception, an empty exception_ptr, or one of another language).
struct thrown_object {
  std::type_info const* type;
  void* object;
};

// The address of the `base` part of the object at `object`, thrown as
// `thrown`: what a catch clause for `base` would be handed. Null where it
// has no such part, or no unambiguous public one. For a thrown pointer the
// object is the pointer, and no class is a base of it.
void* find_base_part(std::type_info const& base, std::type_info const* thrown, void* object);

// The exception being handled on this thread, the innermost if several are.
thrown_object current_thrown_object() noexcept;

// The exception that `held` holds. The object lives as long as some
// exception_ptr or handler keeps it.
thrown_object thrown_object_of(std::exception_ptr const& held) noexcept;

}  // namespace tavik::detail

#endif
