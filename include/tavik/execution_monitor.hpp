// Runs a callable under a monitor that turns every escaping exception into
// one uniform error record.
#ifndef TAVIK_EXECUTION_MONITOR_HPP
#define TAVIK_EXECUTION_MONITOR_HPP

#include <tavik/config.hpp>
#include <tavik/unit_test/basic_cstring.hpp>
#include <tavik/unit_test/callback.hpp>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace tavik {

// The sole-owner pointer of the translator chain.
template <typename T>
using scoped_ptr = std::unique_ptr<T>;

// The error record. It owns none of its texts.
class TAVIK_VEXLO_API execution_exception {
 public:
  // Any 32-bit code is stored unchanged, members or not.
  enum error_code : std::int32_t {
    uncaught_exception_error = 205  // an exception escaped the monitored code
  };

  class TAVIK_VEXLO_API location {
   public:
    // A null file becomes "unknown location"; a null function an empty range.
    location(char const* file_name, unsigned int line_num, char const* function_name);

    unit_test::const_string file;
    unsigned int line;
    unit_test::const_string function;
  };

  // An empty message is replaced by a built-in text; nothing is copied.
  execution_exception(error_code code, unit_test::const_string message, location const& where);

  error_code code() const;

  // The message of a record made by the monitor lies in a 512-byte report
  // buffer that is never freed, two per thread running monitored code (the
  // first 128 threads' in static storage, later ones' in blocks taken from
  // the heap before the callable runs). It stays intact until the next
  // conversion on the thread that made it, also after the record has been
  // copied elsewhere or that thread has ended; the thread's conversions
  // take its two buffers in turn, and one made while another is being made
  // (a what() that runs monitored code) writes the other. Once the thread
  // has ended, its buffers go back to the pool and stay intact until a
  // thread that takes them converts, never sooner than the next conversion
  // anywhere in the process. Copy the characters to keep them longer.
  unit_test::const_string what() const;
  location const& where() const;

 private:
  error_code code_;
  unit_test::const_string message_;
  location location_;
};

// The three classes below cross the library's boundary in a throw and a
// catch, so their type information is exported with them: a runtime that
// matches types by address (libc++abi) must see one copy in the process.

// Names a failed call together with the errno of the thread that built it.
class TAVIK_VEXLO_API system_error {
 public:
  explicit system_error(char const* expression)
      : error_number(errno), failed_expression(expression) {}

  long error_number;
  char const* failed_expression;
};

// Thrown by monitored code to end the run quietly with result 0.
class TAVIK_VEXLO_API execution_aborted {};

// Base for the caller's exceptions that carry where they were raised. The
// monitor reports that place as the record's location.
class TAVIK_VEXLO_API exception {
 public:
  exception() = default;
  exception(char const* function, char const* file, int line)
      : origin_function(function), origin_file(file), origin_line(line) {}

  char const* origin_function = nullptr;
  char const* origin_file = nullptr;
  int origin_line = -1;  // -1: no line recorded
};

namespace detail {

// For the catch-alls of the library: lets an exception that the C++ runtime
// does not own go on unchanged. glibc ends a thread (pthread_exit, or a
// cancellation acted on) by unwinding it with such an exception, and ends
// the whole process when a handler keeps it; the runtime hands out no
// current exception for it (libstdc++ and libc++abi alike).
inline void pass_foreign_exception() {
  if (!std::current_exception()) throw;
}

}  // namespace detail

// The address of the T part of the exception being handled, or null. Call
// only inside a handler; the address is good until that handler ends. A
// thread's end (glibc's forced unwind) is no exception of the program: it
// goes on from here.
template <typename T>
T* current_exception_cast() {
  try {
    throw;
  } catch (T& e) {
    return &e;
  } catch (...) {
    detail::pass_foreign_exception();
    return nullptr;
  }
}

namespace detail {

// A link of the translator chain. Constructing one takes the chain out of
// the given holder as this link's successor; the holder is left empty.
class TAVIK_VEXLO_API translate_exception_base {
 public:
  explicit translate_exception_base(scoped_ptr<translate_exception_base>& holder);
  virtual ~translate_exception_base();
  translate_exception_base(translate_exception_base const&) = delete;
  translate_exception_base& operator=(translate_exception_base const&) = delete;

  virtual int operator()(unit_test::callback0<int> const& run) = 0;

  scoped_ptr<translate_exception_base> next;
};

// The link that register_exception_translator puts in front.
template <typename Exception, typename Translator>
class exception_translator : public translate_exception_base {
  using result = decltype(std::declval<Translator&>()(std::declval<Exception const&>()));
  static_assert(std::is_void<result>::value || std::is_convertible<result, int>::value,
                "a translator returns nothing or the run's int result");

 public:
  exception_translator(Translator translator, scoped_ptr<translate_exception_base>& holder)
      : translate_exception_base(holder), translator_(std::move(translator)) {}

  int operator()(unit_test::callback0<int> const& run) override {
    try {
      return next ? (*next)(run) : run();
    } catch (Exception const& e) {
      return translate(e, std::is_void<result>());
    }
  }

 private:
  int translate(Exception const& e, std::false_type) { return translator_(e); }
  int translate(Exception const& e, std::true_type) {
    translator_(e);
    throw;  // an observer: the exception goes on
  }

  Translator translator_;
};

}  // namespace detail

class execution_monitor {
 public:
  TAVIK_VEXLO_API execution_monitor();
  execution_monitor(execution_monitor const&) = delete;
  execution_monitor& operator=(execution_monitor const&) = delete;

  // The callable's result, or 0 when it threw execution_aborted. Every other
  // escaping exception leaves as one execution_exception.
  TAVIK_VEXLO_API int execute(unit_test::callback0<int> const& run);

  // Runs the head of the translator chain, or else the callable; converts
  // nothing.
  TAVIK_VEXLO_API int catch_signals(unit_test::callback0<int> const& run);

  // Cleared by execute when a debugger is attached; the library reads it
  // nowhere else.
  bool catch_system_errors;
  // True at construction. While the runtime searches for the handler of an
  // exception that execute will convert, the thrower's frames are taken for
  // find_throw_site (tavik/throw_site.hpp); false leaves them out, and
  // their cost.
  bool capture_throw_site;
  // False at construction. True: when execute finds a debugger attached,
  // an exception that it will convert breaks into the debugger while the
  // thrower's frames are still on the stack; once the debugger lets the
  // process go on, the record is made as ever. Never breaks without a
  // debugger.
  bool break_at_throw_site;
  // False at construction. True: an exception that execute will convert
  // breaks into a debugger while the thrower's frames are still on the
  // stack, as break_at_throw_site does, and where none is attached it first
  // starts the just-in-time debugger (debug::attach_debugger) and waits for
  // it. When none comes, the record is made as ever, without a break.
  bool attach_at_throw_site;
  scoped_ptr<detail::translate_exception_base> translator_chain;
};

// Puts a link in front of the monitor's chain that runs the rest of the
// chain and the callable, and hands an escaping Exception (or a class
// derived from it) to translator; everything else passes on. A translator
// that returns an int makes it the run's result; one that returns nothing
// lets the exception go on; what it throws is converted in its place, and
// an execution_exception it throws passes unchanged.
//
// Order: a link runs those registered before it inside its own try block,
// so they see an exception first. Register narrow types before broad ones.
template <typename Exception, typename Translator>
void register_exception_translator(execution_monitor& monitor, Translator translator) {
  monitor.translator_chain.reset(new detail::exception_translator<Exception, Translator>(
      std::move(translator), monitor.translator_chain));
}

}  // namespace tavik

#endif
