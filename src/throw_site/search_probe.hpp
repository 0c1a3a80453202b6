// The probe that execute puts first among its catch clauses. No exception is
// ever of a probe's class, so the probe never catches; but while the C++
// runtime searches for a handler it asks each clause's type whether it
// matches, and the library answers that question for the probe's types
// itself (search_probe_*.cpp, one file for each exception runtime). The
// question comes while the thrower's frames are still on the stack, and
// only for an exception that nothing below execute took.
#ifndef TAVIK_SRC_THROW_SITE_SEARCH_PROBE_HPP
#define TAVIK_SRC_THROW_SITE_SEARCH_PROBE_HPP

#include <cstddef>
#include <typeinfo>

namespace tavik {
namespace detail {

// One probe class for each thing the answer may do; execute chooses the
// probe by the monitor's settings. Every probe remembers the thrown type and
// object for the conversion.
struct quiet_probe {};      // nothing more
struct capturing_probe {};  // takes the thrower's frames
struct breaking_probe {};   // breaks into the attached debugger
struct capturing_breaking_probe {};
struct attaching_probe {};  // breaks, starting the just-in-time debugger where none is attached
struct capturing_attaching_probe {};

enum class probe_kind {
  quiet,
  capturing,
  breaking,
  capturing_breaking,
  attaching,
  capturing_attaching
};
constexpr std::size_t probe_kind_count = 6;

// The kind of a probe, by the address of its type record (the record a
// runtime's matching hands back), read by both runtimes' probes.
inline probe_kind kind_of(void const* record) {
  if (record == &typeid(capturing_probe)) return probe_kind::capturing;
  if (record == &typeid(breaking_probe)) return probe_kind::breaking;
  if (record == &typeid(capturing_breaking_probe)) return probe_kind::capturing_breaking;
  if (record == &typeid(attaching_probe)) return probe_kind::attaching;
  if (record == &typeid(capturing_attaching_probe)) return probe_kind::capturing_attaching;
  return probe_kind::quiet;
}

// What a probe's answer calls, once for each search that reaches execute,
// with the thrown type and object. It answers false, the probe's answer, so
// that the answer can end in a jump there and leave no frame of its own for
// the capture to walk.
using search_answer = bool (*)(probe_kind kind, std::type_info const* thrown, void* object);

// Replaces the answer of one probe's type record by a call of `answer`;
// false when the platform refused. Done once, while the library loads.
// Every probe is given the same answer.
bool install_probe(std::type_info const& probe, probe_kind kind, search_answer answer);

}  // namespace detail
}  // namespace tavik

#endif
