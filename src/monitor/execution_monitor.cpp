#include "report_slot.hpp"
#include "report_text.hpp"

#include "system/error_text.hpp"
#include "throw_site/break_at_throw.hpp"
#include "throw_site/install.hpp"
#include "throw_site/pending_search.hpp"
#include "throw_site/search_probe.hpp"
#include "throw_site/store.hpp"

#include <tavik/debug.hpp>
#include <tavik/execution_monitor.hpp>

#include <cxxabi.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace tavik {
namespace detail {
namespace {

using error_code = execution_exception::error_code;
constexpr error_code uncaught = execution_exception::uncaught_exception_error;

struct argument_list {
  va_list args;
  ~argument_list() { va_end(args); }
};

// The formatter is given one byte less than the buffer, and the last byte
// stays a NUL of its own: a message keeps at most this many characters.
constexpr int longest_message = static_cast<int>(report_buffer_size) - 2;

// One conversion's hold on its slot and entry, begun before any code of
// the exception's own runs: a what() may run monitored code, whose
// conversion then fills the thread's other entry. It lives in execute's
// frame, which throws the record once the clause that made it has ended:
// the record then unwinds through no frame of the clauses, whose long
// tables of call sites the runtime reads on each of its passes. Plain
// data, so that execute has no cleanup while the run is under way: an
// execution_exception passed on from a clause unwinds through one cleanup,
// the clause's own.
class conversion {
 public:
  conversion() = default;
  conversion(conversion const&) = delete;
  conversion& operator=(conversion const&) = delete;

  // Takes the slot and the entry, and stores the exception's facts there;
  // only the first call does anything.
  void begin() {
    if (begun_) return;
    begun_ = true;
    keep_exception_stopped_for();
    slot_ = take_conversion_slot();
    entry_ = slot_.slot ? begin_entry(*slot_.slot) : nullptr;
    if (entry_) store_throw_site(*slot_.slot, *entry_);
  }

  // Null when the thread has no entry free: its record then carries the
  // built-in message and no facts.
  report_entry* entry() const { return entry_; }

  // Called inside the clause: the caught object stays alive past it,
  // until the record leaves. Holding a native exception takes no heap.
  void set_record(execution_exception const& record) {
    new (held_) std::exception_ptr(std::current_exception());
    record_.emplace(record);
  }
  bool has_record() const { return record_.has_value(); }

  [[noreturn]] [[gnu::always_inline]] void throw_record() const { throw *record_; }

  // Lets go: the caught object first, as when the record left its clause,
  // then the entry.
  void end() {
    if (record_) std::launder(reinterpret_cast<std::exception_ptr*>(held_))->~exception_ptr();
    if (entry_) entry_->filling = false;
    end_conversion_slot(slot_);
  }

 private:
  bool begun_ = false;
  conversion_slot slot_{nullptr, false};
  report_entry* entry_ = nullptr;
  std::optional<execution_exception> record_;
  alignas(std::exception_ptr) unsigned char held_[sizeof(std::exception_ptr)];
};
static_assert(std::is_trivially_destructible<conversion>::value,
              "execute needs no cleanup around the run");

// Ends a conversion as the record leaves execute.
struct record_leaving {
  conversion& made;
  ~record_leaving() { made.end(); }
};

// Ends a conversion that made no record: the run returned, or an exception
// left a clause.
struct unless_made {
  conversion& made;
  ~unless_made() {
    if (!made.has_record()) made.end();
  }
};

// Makes the record that execute throws. Inlined into its two forms.
[[gnu::always_inline]] inline void report_error(conversion& made, error_code code,
                                                tavik::exception const* origin, char const* format,
                                                va_list* args) {
  execution_exception::location const where =
      origin ? execution_exception::location(
                   origin->origin_file,
                   origin->origin_line == -1 ? 0u : static_cast<unsigned int>(origin->origin_line),
                   origin->origin_function)
             : execution_exception::location(nullptr, 0, nullptr);
  made.begin();
  report_entry* const entry = made.entry();
  if (!entry) {
    made.set_record(execution_exception(code, unit_test::const_string(), where));
    return;
  }

  // Formatted aside first: a text handed on from an earlier record (its
  // what().begin(), thrown again) may lie in the very buffer being written.
  char scratch[report_buffer_size];
  int length = std::vsnprintf(scratch, report_buffer_size - 1, format, *args);
  if (length < 0) length = 0;
  if (length > longest_message) length = longest_message;
  char* const buf = entry->buf;
  std::memcpy(buf, scratch, static_cast<std::size_t>(length));
  buf[length] = '\0';
  buf[report_buffer_size - 1] = '\0';

  entry->message_length = static_cast<std::size_t>(length);
  entry->code = code;
  entry->file_begin = where.file.begin();
  entry->file_end = where.file.end();
  entry->line = where.line;
  entry->function_begin = where.function.begin();
  entry->function_end = where.function.end();
  made.set_record(execution_exception(code, unit_test::const_string(buf), where));
}

void report_error(conversion& made, error_code code, char const* format, ...) {
  argument_list list;
  va_start(list.args, format);
  report_error(made, code, nullptr, format, &list.args);
}

void report_error(conversion& made, error_code code, tavik::exception const* origin,
                  char const* format, ...) {
  argument_list list;
  va_start(list.args, format);
  report_error(made, code, origin, format, &list.args);
}

// The type of the object being thrown, as the exception runtime knows it
// (even of a class compiled without RTTI), or null where it does not say.
// Both runtimes the library is built for declare it in <cxxabi.h>.
std::type_info const* thrown_type() { return abi::__cxa_current_exception_type(); }

// The tavik::exception part of the exception being handled. The probe saw
// the thrown type and object, and the part is found from them. Where it did
// not (its type record could not be written), by a rethrow: a cross-cast
// would read the object's own type record, which a class compiled without
// RTTI lacks (a crash).
tavik::exception const* find_origin() {
  tavik::exception const* origin = nullptr;
  if (find_origin_without_rethrow(origin)) return origin;
  return current_exception_cast<tavik::exception const>();
}

// Rows for the standard classes. An object of the row's class itself has
// no tavik::exception part, and is spared the search.
template <typename Standard>
[[gnu::noinline]] void report_standard(conversion& made, char const* format, Standard const& e) {
  // The location and the facts before what(), which may run monitored code
  // that throws: the thread's pending search would then be another's.
  std::type_info const* const thrown = thrown_type();
  tavik::exception const* const origin =
      thrown && *thrown == typeid(Standard) ? nullptr : find_origin();
  made.begin();
  char const* const text = e.what();
  report_error(made, uncaught, origin, format, longest_message, printable_text(text));
}

}  // namespace

translate_exception_base::translate_exception_base(scoped_ptr<translate_exception_base>& holder)
    : next(std::move(holder)) {}

translate_exception_base::~translate_exception_base() = default;

}  // namespace detail

execution_monitor::execution_monitor()
    : catch_system_errors(true),
      capture_throw_site(true),
      break_at_throw_site(false),
      attach_at_throw_site(false) {}

int execution_monitor::catch_signals(unit_test::callback0<int> const& run) {
  return translator_chain ? (*translator_chain)(run) : run();
}

namespace detail {
namespace {

// execute's conversion, with one of the probes of search_probe.hpp first:
// true when the run returned (or was aborted), with its result; false when
// a clause made the record, which execute throws once the clause has ended.
template <typename Probe>
[[gnu::noinline]] bool converting_run(conversion& made, execution_monitor& monitor,
                                      unit_test::callback0<int> const& run, int& result) {
  // The probe comes first, so that the runtime asks it before a clause
  // matches. The order of the rest matters: each standard class before its bases, every standard
  // class before tavik::exception. Each text goes in with the precision of
  // the longest message, all of it that can fit: without one the formatter
  // walks the rest of a long text only to count it.
  unless_made const ends{made};
  try {
    result = monitor.catch_signals(run);
    return true;
  } catch (Probe const&) {
    throw;  // never taken: nothing is thrown as a probe
  } catch (char const* text) {
    report_error(made, uncaught, "C string: %.*s", longest_message, printable_text(text));
  } catch (std::string const& text) {
    report_error(made, uncaught, "std::string: %.*s", longest_message, text.c_str());
  } catch (std::bad_alloc const& e) {
    report_standard(made, "std::bad_alloc: %.*s", e);
  } catch (std::bad_cast const& e) {
    report_standard(made, "std::bad_cast: %.*s", e);
  } catch (std::bad_typeid const& e) {
    report_standard(made, "std::bad_typeid: %.*s", e);
  } catch (std::bad_exception const& e) {
    report_standard(made, "std::bad_exception: %.*s", e);
  } catch (std::domain_error const& e) {
    report_standard(made, "std::domain_error: %.*s", e);
  } catch (std::invalid_argument const& e) {
    report_standard(made, "std::invalid_argument: %.*s", e);
  } catch (std::length_error const& e) {
    report_standard(made, "std::length_error: %.*s", e);
  } catch (std::out_of_range const& e) {
    report_standard(made, "std::out_of_range: %.*s", e);
  } catch (std::range_error const& e) {
    report_standard(made, "std::range_error: %.*s", e);
  } catch (std::overflow_error const& e) {
    report_standard(made, "std::overflow_error: %.*s", e);
  } catch (std::underflow_error const& e) {
    report_standard(made, "std::underflow_error: %.*s", e);
  } catch (std::logic_error const& e) {
    report_standard(made, "std::logic_error: %.*s", e);
  } catch (std::runtime_error const& e) {
    report_standard(made, "std::runtime_error: %.*s", e);
  } catch (std::exception const& e) {
    report_standard(made, "std::exception: %.*s", e);
  } catch (tavik::exception const& e) {
    report_error(made, uncaught, &e, "unknown tavik::exception");
  } catch (system_error const& e) {
    system::error_text_buffer scratch;
    report_error(made, uncaught, "system_error produced by: %.*s: %.*s", longest_message,
                 printable_text(e.failed_expression), longest_message,
                 printable_text(system::error_text(e.error_number, scratch)));
  } catch (execution_aborted const&) {
    result = 0;
    return true;
  } catch (execution_exception const&) {
    throw;
  } catch (...) {
    // A thread that ends itself inside the run (pthread_exit, a cancellation
    // acted on) unwinds through here: it must go on to the thread's start.
    detail::pass_foreign_exception();
    report_error(made, uncaught, "unknown type");
  }
  return false;
}

template <typename Probe>
void const* converting_run_entry() {
  return reinterpret_cast<void const*>(&converting_run<Probe>);
}

// The probes go in while the library loads, told where execute's
// conversions begin, by probe kind.
struct probe_installation {
  probe_installation() {
    void const* const converting_runs[probe_kind_count] = {
        converting_run_entry<quiet_probe>(),     converting_run_entry<capturing_probe>(),
        converting_run_entry<breaking_probe>(),  converting_run_entry<capturing_breaking_probe>(),
        converting_run_entry<attaching_probe>(), converting_run_entry<capturing_attaching_probe>()};
    install_throw_site_probes(converting_runs);
  }
};

probe_installation const installation;

}  // namespace
}  // namespace detail

int execution_monitor::execute(unit_test::callback0<int> const& run) {
  using detail::converting_run;
  bool const debugger = debug::under_debugger();
  if (debugger) catch_system_errors = false;

  // The thread's report slot, and its storage for what the probe learns,
  // are taken now, not after the callable may have exhausted the heap:
  // where thread-local storage is emulated (mingw), the first use of a
  // thread's own storage allocates, and a failed allocation ends the
  // process.
  detail::prepare_report_slot();
  detail::take_throw_site_storage();

  // The probe that the run's mode asks for, by capture and by stop: none, a
  // break under a debugger, or an attach (asked for whatever execute sees
  // now: the debugger it starts comes only at the throw).
  using run_function =
      bool (*)(detail::conversion&, execution_monitor&, unit_test::callback0<int> const&, int&);
  static run_function const runs[3][2] = {
      {converting_run<detail::quiet_probe>, converting_run<detail::capturing_probe>},
      {converting_run<detail::breaking_probe>, converting_run<detail::capturing_breaking_probe>},
      {converting_run<detail::attaching_probe>, converting_run<detail::capturing_attaching_probe>}};
  int const stop = attach_at_throw_site ? 2 : break_at_throw_site && debugger ? 1 : 0;
  detail::conversion made{};
  int result = 0;
  bool const returned = runs[stop][capture_throw_site ? 1 : 0](made, *this, run, result);
  if (returned) return result;
  detail::record_leaving const ends{made};
  made.throw_record();
}

}  // namespace tavik
