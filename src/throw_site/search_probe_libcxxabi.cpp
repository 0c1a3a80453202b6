// The probe's answer where the exception runtime is LLVM's libc++abi: the
// personality routine asks a catch clause's type record through the
// virtual can_catch of the runtime's private base of the type records
// (exception/libcxxabi_type_record.hpp).
#include "search_probe.hpp"

#include "exception/libcxxabi_type_record.hpp"

#include "system/read_only.hpp"

#include <cstddef>
#include <typeinfo>

namespace tavik {
namespace detail {
namespace {

using libcxxabi::can_catch_slot;
using libcxxabi::class_record_slots;
using libcxxabi::table_of;

// The answer that install_probe was given.
search_answer answer_of_search = nullptr;

// The runtime hands the thrown object's address, for a thrown pointer the
// address of the pointer.
bool answer(void const* self, std::type_info const* thrown, void*& adjusted) {
  return answer_of_search(kind_of(self), thrown, adjusted);
}

// A copy of a class record's table, with the offset to the top and the
// record of the table's own class before it, and the answer in its slot.
// All probes share it.
void* answering_table[2 + class_record_slots];

}  // namespace

bool install_probe(std::type_info const& probe, probe_kind, search_answer on_search) {
  answer_of_search = on_search;
  static bool const copied = [&probe] {
    void* const* const table = table_of(probe) - 2;
    for (std::size_t i = 0; i < 2 + class_record_slots; ++i) answering_table[i] = table[i];
    answering_table[2 + can_catch_slot] = reinterpret_cast<void*>(&answer);
    return true;
  }();
  static_cast<void>(copied);
  return system::overwrite_read_only_pointer(const_cast<std::type_info*>(&probe),
                                             &answering_table[2]);
}

}  // namespace detail
}  // namespace tavik
