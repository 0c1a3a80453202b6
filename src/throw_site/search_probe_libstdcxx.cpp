// The probe's answer where the exception runtime is GCC's (libstdc++, on
// Linux and with mingw-w64): the personality routine asks a catch clause's
// type record through its virtual __do_catch whether the thrown type
// matches.
#include "search_probe.hpp"

#include "system/read_only.hpp"

#include <cxxabi.h>

#include <cstring>
#include <exception>
#include <new>
#include <typeinfo>

namespace tavik {
namespace detail {
namespace {

// The answer that install_probe was given.
search_answer answer_of_search = nullptr;

// The record of a class without bases, as the probes are, with the one
// answer replaced. Its table of virtual operations is what the probes' own
// records are given: a member of a class keeps the calling convention the
// runtime calls it with (on i686 mingw that is not the one of a free
// function).
class answering_type_info : public __cxxabiv1::__class_type_info {
 public:
  answering_type_info() : __cxxabiv1::__class_type_info("answering_type_info") {}

 protected:
  bool __do_catch(std::type_info const* thrown, void** object, unsigned outer) const override {
    static_cast<void>(outer);
    // A thrown pointer is handed over by value: there is no object then.
    return answer_of_search(kind_of(this), thrown, thrown->__is_pointer_p() ? nullptr : *object);
  }
};

// Never destroyed: the probes' records point into its table until the
// process ends, after every destructor of static objects.
void* answering_table() {
  alignas(answering_type_info) static unsigned char storage[sizeof(answering_type_info)];
  static answering_type_info const* const made = new (storage) answering_type_info;
  // The table's address is the record's first word; read as bytes, not
  // as a copy of the object.
  void* table;
  std::memcpy(&table, static_cast<void const*>(made), sizeof table);
  return table;
}

}  // namespace

bool install_probe(std::type_info const& probe, probe_kind, search_answer on_search) {
  answer_of_search = on_search;
  return system::overwrite_read_only_pointer(const_cast<std::type_info*>(&probe),
                                             answering_table());
}

}  // namespace detail
}  // namespace tavik
