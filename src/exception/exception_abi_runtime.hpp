// The one thing of exception_abi that each runtime answers its own way,
// in exception_abi_libstdcxx.cpp and exception_abi_libcxxabi.cpp (beside
// find_base_part).
#ifndef TAVIK_SRC_EXCEPTION_EXCEPTION_ABI_RUNTIME_HPP
#define TAVIK_SRC_EXCEPTION_EXCEPTION_ABI_RUNTIME_HPP

#include <exception>
#include <typeinfo>

namespace tavik::detail {

// The type of the exception that `held` holds, whose object is at `object`.
std::type_info const* held_exception_type(std::exception_ptr const& held, void* object) noexcept;

}  // namespace tavik::detail

#endif
