// The facts about an exception that the monitor converts: taken by the
// probe's answer while the runtime searches for a handler, kept for the
// thread until its conversion, then stored beside the record's message.
#include "throw_site_store.hpp"

#include "cause_chain.hpp"
#include "demangle/demangle.hpp"
#include "exception_abi.hpp"
#include "search_probe.hpp"

#include <tavik/debug.hpp>
#include <tavik/execution_monitor.hpp>
#include <tavik/throw_site.hpp>

#include <cxxabi.h>
#include <unwind.h>

#include <cstddef>
#include <exception>
#include <new>
#include <typeinfo>

namespace tavik {
namespace detail {
namespace {

// What the answer learnt of the search under way on this thread.
struct pending_search {
  std::type_info const* type;
  void* object;
  bool armed;  // taken by no conversion yet
  std::size_t frame_count;
  bool frames_cut;
  void const* frames[throw_site::max_frames];
};

// Plain data, zero-initialised: no constructor runs for it.
pending_search& pending_of_thread() {
  thread_local pending_search pending;
  return pending;
}

// The runtime's functions that start a search: the thrower is the frame
// that called one of them. Taken once, while the library loads.
constexpr std::size_t throw_function_count = 6;
void const* throw_functions[throw_function_count];

// execute's conversions: the thrower's stack, as far as it is taken, ends
// below them.
constexpr std::size_t converting_run_count = 4;
void const* converting_runs[converting_run_count];

template <std::size_t count>
bool is_one_of(void const* const (&functions)[count], std::uintptr_t entry) {
  for (void const* f : functions) {
    if (f && reinterpret_cast<std::uintptr_t>(f) == entry) return true;
  }
  return false;
}

#if defined(__SEH__)
// The table-based unwinder of 64-bit Windows hands each frame's function
// together with the address it returns to, in its caller.
constexpr bool region_is_callee = true;
#else
constexpr bool region_is_callee = false;
#endif

// The runtime's frames of a throw (its throw function, the unwinder, the
// personality routine, this answer) come first; the throw function is
// looked for among this many frames, and where none is found the frames
// are kept from the first on.
constexpr std::size_t runtime_frames = 24;
// Walked past the frames kept, to learn whether the stack went on: one
// frame, or two where the unwinder names each frame's callee, since the
// address after the last kept one may then lie in the conversion already.
constexpr std::size_t frames_past_kept = region_is_callee ? 2 : 1;
constexpr std::size_t walk_limit = runtime_frames + throw_site::max_frames + frames_past_kept;

struct walk {
  void const* frames[walk_limit];
  std::size_t count;
  std::size_t first;  // the thrower's frame, walk_limit until found
};

_Unwind_Reason_Code visit(_Unwind_Context* context, void* data) {
  walk& w = *static_cast<walk*>(data);
  _Unwind_Ptr const address = _Unwind_GetIP(context);
  // The outermost frame's caller, where there is none.
  if (address == 0) return _URC_NORMAL_STOP;
  std::uintptr_t const function = _Unwind_GetRegionStart(context);
  // The stack is taken down to execute's conversion, which is left out.
  // Where the unwinder names each frame's callee, the address taken last
  // lies in the conversion already.
  if (is_one_of(converting_runs, function)) {
    if (region_is_callee && w.count > 0) --w.count;
    return _URC_NORMAL_STOP;
  }
  w.frames[w.count] = reinterpret_cast<void const*>(address);
  if (w.count < runtime_frames && is_one_of(throw_functions, function))
    w.first = region_is_callee ? w.count : w.count + 1;
  ++w.count;
  if (w.count == runtime_frames && w.first == walk_limit) w.first = 0;
  std::size_t const first = w.first == walk_limit ? 0 : w.first;
  bool const enough =
      w.first != walk_limit && w.count >= first + throw_site::max_frames + frames_past_kept;
  return enough || w.count == walk_limit ? _URC_NORMAL_STOP : _URC_NO_REASON;
}

// Inlined: each frame of the library's own walks the capture ~2,000
// instructions.
[[gnu::always_inline]] inline void capture_frames(pending_search& pending) {
  walk w;
  w.count = 0;
  w.first = walk_limit;
  _Unwind_Backtrace(&visit, &w);
  std::size_t const first = w.first == walk_limit || w.first > w.count ? 0 : w.first;
  std::size_t const available = w.count - first;
  pending.frames_cut = available > throw_site::max_frames;
  pending.frame_count = pending.frames_cut ? throw_site::max_frames : available;
  for (std::size_t i = 0; i < pending.frame_count; ++i) pending.frames[i] = w.frames[first + i];
}

// Exceptions that execute passes on without a conversion.
bool passes_unconverted(std::type_info const& thrown) {
  return thrown == typeid(execution_exception) || thrown == typeid(execution_aborted);
}

pending_search* matching_pending(std::type_info const* thrown) {
  pending_search& pending = pending_of_thread();
  return pending.armed && thrown && pending.type == thrown ? &pending : nullptr;
}

template <typename F>
void const* entry_of(F* function) {
  return function_entry(reinterpret_cast<void const*>(function));
}

struct probe_installation {
  probe_installation() {
    throw_functions[0] = entry_of(&__cxxabiv1::__cxa_throw);
    throw_functions[1] = entry_of(&__cxxabiv1::__cxa_rethrow);
    throw_functions[2] =
        entry_of(static_cast<void (*)(std::exception_ptr)>(&std::rethrow_exception));
    // The runtime's own, where a sanitizer intercepts them (libc++'s
    // rethrow_exception calls the last of them).
    throw_functions[3] = runtime_definition("__cxa_throw");
    throw_functions[4] = runtime_definition("__cxa_rethrow");
    throw_functions[5] = runtime_definition("__cxa_rethrow_primary_exception");
    converting_runs[0] = converting_run_entry(probe_kind::quiet);
    converting_runs[1] = converting_run_entry(probe_kind::capturing);
    converting_runs[2] = converting_run_entry(probe_kind::breaking);
    converting_runs[3] = converting_run_entry(probe_kind::capturing_breaking);
    install_probe(typeid(quiet_probe), probe_kind::quiet);
    install_probe(typeid(capturing_probe), probe_kind::capturing);
    install_probe(typeid(breaking_probe), probe_kind::breaking);
    install_probe(typeid(capturing_breaking_probe), probe_kind::capturing_breaking);
  }
};

probe_installation const installation;

}  // namespace

bool on_handler_search(probe_kind kind, std::type_info const* thrown, void* object) {
  if (!thrown || passes_unconverted(*thrown)) return false;
  pending_search& pending = pending_of_thread();
  pending.type = thrown;
  pending.object = object;
  pending.armed = true;
  pending.frame_count = 0;
  pending.frames_cut = false;
  if (kind == probe_kind::capturing || kind == probe_kind::capturing_breaking)
    capture_frames(pending);
  // Asked again: the debugger may have gone since execute looked.
  if ((kind == probe_kind::breaking || kind == probe_kind::capturing_breaking) &&
      debug::under_debugger())
    debug::debugger_break();
  return false;
}

void take_throw_site_storage() {
  static_cast<void>(*static_cast<char volatile*>(static_cast<void*>(&pending_of_thread())));
}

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
  for (std::size_t i = 0; i < site.frame_count; ++i) site.frames[i] = pending->frames[i];
  if (pending) pending->armed = false;

  site.type = unit_test::const_string();
  site.type_cut = false;
  if (handled.type) {
    demangle_result const name = demangle_type(handled.type->name(), entry.type_name,
                                               sizeof entry.type_name, slot.demangling);
    site.type = unit_test::const_string(entry.type_name, entry.type_name + name.length);
    site.type_cut = name_was_cut(name, handled.type->name(), sizeof entry.type_name);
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
