// The facts about an exception that the monitor converts, stored beside the
// record's message from what the probe's answer took while the runtime
// searched for a handler, and found again from the record.
#include "store.hpp"

#include "pending_search.hpp"

#include "demangle/demangle.hpp"
#include "exception/cause_chain.hpp"
#include "exception/exception_abi.hpp"

#include <tavik/execution_monitor.hpp>
#include <tavik/throw_site.hpp>

#include <cstddef>
#include <new>
#include <typeinfo>

namespace tavik {
namespace detail {

bool find_origin_without_rethrow(tavik::exception const*& origin) {
  std::type_info const* const thrown = current_thrown_object().type;
  pending_search const* const pending = matching_pending(thrown);
  if (!pending) return false;
  origin = static_cast<tavik::exception const*>(
      find_base_part(typeid(tavik::exception), thrown, pending->object));
  return true;
}

static_assert(cause_chain::max_levels == throw_site::max_causes, "every level read fits the facts");

void store_throw_site(report_slot& slot, report_entry& entry) {
  thrown_object const handled = current_thrown_object();
  pending_search* const pending = matching_pending(handled.type);
  throw_site& site = *new (entry.site_storage) throw_site;

  // The probe's facts first: a throw inside a what() below takes the
  // thread's pending search for its own.
  site.frame_count = pending ? pending->frame_count : 0;
  site.frames_cut = pending && pending->frames_cut;
  site.rethrown = pending && pending->rethrown;
  for (std::size_t i = 0; i < site.frame_count; ++i) site.frames[i] = pending->frames[i];
  if (pending) pending->armed = false;

  site.type = unit_test::const_string();
  site.type_cut = false;
  if (handled.type) {
    demangle_result const name = demangle_type(handled.type->name(), entry.type_name,
                                               sizeof entry.type_name, slot.demangling);
    std::size_t const length = drop_located_wrapper(entry.type_name, name.length);
    site.type = unit_test::const_string(entry.type_name, entry.type_name + length);
    site.type_cut = name.cut;
  }

  read_cause_chain(handled, entry.causes, slot.demangling);
  site.cause_count = entry.causes.count;
  site.causes_cut = entry.causes.cut;
  for (std::size_t i = 0; i < site.cause_count; ++i) {
    cause_chain::level const& level = entry.causes.levels[i];
    throw_site::cause& cause = site.causes[i];
    cause.type = unit_test::const_string(level.type, level.type + level.type_length);
    cause.type_cut = level.type_cut;
    cause.text = level.has_text
                     ? unit_test::const_string(level.text, level.text + level.text_length)
                     : unit_test::const_string();
    cause.text_cut = level.text_cut;
    cause.file = unit_test::const_string(level.file);
    cause.line = level.line;
    cause.function = unit_test::const_string(level.function);
  }
}

}  // namespace detail

throw_site const* find_throw_site(execution_exception const& record) {
  unit_test::const_string const message = record.what();
  detail::report_entry const* const entry = detail::entry_holding(message.begin());
  // Everything the record carries must be what the entry's conversion
  // made: a later conversion into the same entry, or a record built from
  // this one's text, differs in some of it, most often.
  if (!entry || entry->filling || message.begin() != entry->buf ||
      message.size() != entry->message_length || record.code() != entry->code)
    return nullptr;
  execution_exception::location const& where = record.where();
  if (where.file.begin() != entry->file_begin || where.file.end() != entry->file_end ||
      where.line != entry->line || where.function.begin() != entry->function_begin ||
      where.function.end() != entry->function_end)
    return nullptr;
  return &entry->site();
}

}  // namespace tavik
