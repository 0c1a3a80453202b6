// TAVIK_THROW(e): throws e with the place of the throw recorded, so that a
// monitor's record of it names that function, file and line.
#ifndef TAVIK_THROW_HPP
#define TAVIK_THROW_HPP

#include <tavik/execution_monitor.hpp>

#include <type_traits>
#include <utility>

namespace tavik {
namespace detail {

// The thrown object: the caller's exception itself, and beside it the
// tavik::exception part that the monitor reads the location from. Handlers
// for E, or for any base of E, catch it as before.
template <typename E>
class located_exception : public E, public tavik::exception {
 public:
  template <typename Given>
  located_exception(Given&& given, char const* at_function, char const* at_file, int at_line)
      : E(std::forward<Given>(given)), tavik::exception(at_function, at_file, at_line) {}
};

// What TAVIK_THROW does with an exception of type T.
enum class throw_kind { derived, own_fields, not_a_class, final_class, hidden_origin };

template <typename T>
using throw_kind_of =
    std::integral_constant<throw_kind, !std::is_class<T>::value ? throw_kind::not_a_class
                                       : std::is_base_of<tavik::exception, T>::value
                                           ? (std::is_convertible<T*, tavik::exception*>::value
                                                  ? throw_kind::own_fields
                                                  : throw_kind::hidden_origin)
                                       : __is_final(T) ? throw_kind::final_class
                                                       : throw_kind::derived>;

template <throw_kind Kind>
using throw_tag = std::integral_constant<throw_kind, Kind>;

template <typename E>
[[noreturn]] void throw_located(E&& given, char const* at_function, char const* at_file,
                                int at_line, throw_tag<throw_kind::derived>) {
  using type = typename std::decay<E>::type;
  throw located_exception<type>(std::forward<E>(given), at_function, at_file, at_line);
}

// An exception that is a tavik::exception already gets its own fields set.
template <typename E>
[[noreturn]] void throw_located(E&& given, char const* at_function, char const* at_file,
                                int at_line, throw_tag<throw_kind::own_fields>) {
  typename std::decay<E>::type thrown(std::forward<E>(given));
  tavik::exception& origin = thrown;
  origin.origin_function = at_function;
  origin.origin_file = at_file;
  origin.origin_line = at_line;
  throw thrown;
}

// The refusals: one clear message each, and nothing else to report.
template <typename E>
[[noreturn]] void throw_located(E&&, char const*, char const*, int,
                                throw_tag<throw_kind::not_a_class>) {
  static_assert(sizeof(E) == 0,
                "TAVIK_THROW takes an object of class type: throw other values plainly");
  throw;
}

template <typename E>
[[noreturn]] void throw_located(E&&, char const*, char const*, int,
                                throw_tag<throw_kind::final_class>) {
  static_assert(
      sizeof(E) == 0,
      "TAVIK_THROW derives from the exception's class, which cannot be final: throw it plainly");
  throw;
}

template <typename E>
[[noreturn]] void throw_located(E&&, char const*, char const*, int,
                                throw_tag<throw_kind::hidden_origin>) {
  static_assert(sizeof(E) == 0,
                "TAVIK_THROW needs the tavik::exception base to be public and unambiguous");
  throw;
}

template <typename E>
[[noreturn]] void throw_located(char const* at_function, char const* at_file, int at_line,
                                E&& given) {
  throw_located(std::forward<E>(given), at_function, at_file, at_line,
                throw_kind_of<typename std::decay<E>::type>());
}

}  // namespace detail
}  // namespace tavik

// Variadic, so that an argument with commas of its own (braces, template
// arguments) passes as one.
#define TAVIK_THROW(...) ::tavik::detail::throw_located(__func__, __FILE__, __LINE__, __VA_ARGS__)

#endif
