// Classes, templates and functions of a user's, whose typeid names the
// golden table holds (real_types.cpp) and the library's own demangler reads
// (runtime_names_test.cpp).
#ifndef VEXLO_TESTS_DEMANGLE_GOLDEN_USER_TYPES_HPP
#define VEXLO_TESTS_DEMANGLE_GOLDEN_USER_TYPES_HPP

#include <stdexcept>
#include <typeinfo>

namespace user {
struct widget {
  int get(double) const { return 0; }
  void set(int) {}
  // A const member function without parameters whose result is a pointer to a void() function.
  // That pointer is null here, so it must not be called.
  void (*maker() const)() { return nullptr; }
  int value;
  int values[3];
};
template <int N, bool B, char C, unsigned long U>
struct fixed {};
template <auto V>
struct any_value {};
template <int* P>
struct pointer_value {};
template <typename... T>
struct pack {};
template <typename T, typename... U>
struct first_and_rest {};
template <int... N>
struct numbers {};
template <template <typename...> class T>
struct holder {};
struct derived : std::runtime_error {
  using std::runtime_error::runtime_error;
};
namespace inner {
template <typename T>
struct outer {
  template <typename U>
  struct nested {};
  struct plain {};
};
}  // namespace inner
enum class colour { red, green };
// Both enumerators are negative: yellow follows blue, so it is -2 + 1 = -1. A plain_tinted of
// either one has a negative literal in its name.
enum plain_colour { blue = -2, yellow };
template <colour C>
struct tinted {};
template <plain_colour C>
struct plain_tinted {};
// Code may write user::versioned without v2, but the mangled name keeps v2 as a scope of its own.
inline namespace v2 {
struct versioned {};
}  // namespace v2
struct [[gnu::abi_tag("tag")]] tagged{};
struct [[gnu::abi_tag("one", "two")]] twice_tagged{};
template <typename T>
struct [[gnu::abi_tag("tt")]] tagged_template{};
struct holds_unnamed {
  struct {
    int x;
  } first;
  enum { one, two } second;
  union {
    int i;
    float f;
  } third;
};
struct {
  int y;
} unnamed_object;
// The typedef gives the unnamed struct its name for linkage, so its typeid name says
// named_by_typedef. The struct of unnamed_object has no such name.
typedef struct {
  int z;
} named_by_typedef;
using fn_of_pack = void(int, char);
template <typename... T>
using fn_of = void(T...);
template <typename T>
struct member_of {
  T member;
};
// The typeid names of classes local to functions.
inline std::type_info const& local_in_function(int) {
  struct local {};
  // The type_info has static storage duration, so the reference stays valid after the return.
  return typeid(local);
}
inline std::type_info const& lambda_in_function() {
  auto lambda = [](int) {};
  return typeid(lambda);
}
inline std::type_info const& generic_lambda_in_function() {
  auto lambda = [](auto, auto const&) {};
  return typeid(lambda);
}
// T is deduced from the argument, so 1.5 gives double. As a template's instance, the enclosing
// function has its return type in its mangled name, and so in that of local.
template <typename T>
std::type_info const& local_in_template(T) {
  struct local {};
  return typeid(local);
}
}  // namespace user

#endif
