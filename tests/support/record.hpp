// A monitor's record as plain values, and the run that makes one.
#ifndef VEXLO_TESTS_SUPPORT_RECORD_HPP
#define VEXLO_TESTS_SUPPORT_RECORD_HPP

#include <tavik/execution_monitor.hpp>

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

namespace vexlo_test {

// By the range's length: a range need not end in a NUL.
inline std::string text(tavik::unit_test::const_string range) {
  return std::string(range.begin(), range.size());
}

// The most characters that a message made by the monitor keeps, and a text
// cut to them.
constexpr std::size_t longest_message = 510;
inline std::string cut(std::string const& message) { return message.substr(0, longest_message); }

// Copies, since a monitor's message lives only until the thread's next
// conversion. The defaults are those of a record that has no location.
struct record {
  std::string message;
  std::string file = "unknown location";
  unsigned int line = 0;
  std::string function = "";
  long code = tavik::execution_exception::uncaught_exception_error;
};

inline bool operator==(record const& a, record const& b) {
  return a.code == b.code && a.message == b.message && a.file == b.file && a.line == b.line &&
         a.function == b.function;
}
inline bool operator!=(record const& a, record const& b) { return !(a == b); }

inline std::ostream& operator<<(std::ostream& out, record const& r) {
  return out << "(" << r.code << ") \"" << r.message << "\" at " << r.file << ":" << r.line
             << " in \"" << r.function << "\"";
}

inline record record_from(tavik::execution_exception const& e) {
  return record{text(e.what()), text(e.where().file), e.where().line, text(e.where().function),
                e.code()};
}

// The record that the monitor makes of the run; nothing when it returns.
inline std::optional<record> record_of_run(tavik::execution_monitor& monitor,
                                           tavik::unit_test::callback0<int> const& run) {
  try {
    monitor.execute(run);
  } catch (tavik::execution_exception const& e) {
    return record_from(e);
  }
  return std::nullopt;
}

// The same for what the callable throws, under a fresh monitor.
template <typename Callable>
std::optional<record> record_of(Callable&& callable) {
  tavik::execution_monitor monitor;
  return record_of_run(monitor, [&] {
    callable();
    return 0;
  });
}

}  // namespace vexlo_test

#endif
