// How LLVM's libc++abi lays out the table of virtual operations of its type
// records. No public header declares it, but the runtime keeps it fixed:
// after the two destructors of std::type_info come two empty operations,
// then can_catch, which the personality routine calls to match a catch
// clause, then three more of the class records. The empty ones line the
// table up with that of GCC's runtime (__is_pointer_p, __is_function_p,
// __do_catch), whose layout its public header fixes.
#ifndef TAVIK_SRC_EXCEPTION_LIBCXXABI_TYPE_RECORD_HPP
#define TAVIK_SRC_EXCEPTION_LIBCXXABI_TYPE_RECORD_HPP

#include <cstddef>
#include <cstring>
#include <typeinfo>

namespace tavik::detail::libcxxabi {

constexpr std::size_t can_catch_slot = 4;
constexpr std::size_t class_record_slots = 8;

// bool can_catch(__shim_type_info const* thrown, void*& adjusted) const
using can_catch_type = bool (*)(void const* self, std::type_info const* thrown, void*& adjusted);

// The table's address is the record's first word, read as bytes.
inline void* const* table_of(std::type_info const& record) {
  void* const* table;
  std::memcpy(&table, static_cast<void const*>(&record), sizeof table);
  return table;
}

}  // namespace tavik::detail::libcxxabi

#endif
