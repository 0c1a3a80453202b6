// The library's own demangler, for the names that this compiler gives
// real types: in the dialect of the runtime it is built on, read whole,
// and as the golden table spells them where it holds the name.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "demangle/demangle.hpp"
#include "demangle/golden/user_types.hpp"
#include "demangle/golden_table.hpp"

namespace {
// Its scope has no name in the source, so the expected text spells that scope as (anonymous
// namespace).
struct hidden {};
}  // namespace

namespace {

using tavik::detail::demangle_status;
using tavik::detail::demangle_type;

#if defined(_LIBCPP_VERSION)
// The macro comes from libc++'s own headers, so this check has to follow the standard includes.
// The constant picks the llvm column of a golden row when true and the gnu column when false.
constexpr bool on_libcxx = true;
#else
constexpr bool on_libcxx = false;
#endif

// Checks that the name was read whole and returns the text. A failed check is recorded without
// ending the test, so the caller still gets what the buffer holds and compares that too. The
// return copies the characters up to the NUL into a string, as the buffer ends with this call.
std::string demangle(char const* mangled) {
  char out[1024];
  auto const result = demangle_type(mangled, out, sizeof out);
  EXPECT_EQ(result.status, demangle_status::complete) << mangled << " gave " << out;
  return out;
}

// One case of the suite: a label for the test's output and the type itself. Holding a reference is
// enough, because what typeid yields lives until the program ends.
struct real_type {
  char const* what;
  std::type_info const& type;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// real_type. Without it a failing case would show the bytes of the struct instead of its label.
void PrintTo(real_type const& t, std::ostream* os) { *os << t.what; }

// Names as the runtime gives them for types a program throws and holds.
std::vector<real_type> const real_types = {
    {"std::string", typeid(std::string)},
    {"std::wstring", typeid(std::wstring)},
    {"vector of maps", typeid(std::vector<std::map<int, std::string>>)},
    {"map of vectors", typeid(std::map<std::string, std::vector<int>>)},
    {"class in a namespace", typeid(user::widget)},
    {"class derived from a standard class", typeid(user::derived)},
    {"standard class", typeid(std::out_of_range)},
    {"integer literals", typeid(user::fixed<-3, true, 'a', 7>)},
    {"enumeration literal", typeid(user::tinted<user::colour::green>)},
    {"pack", typeid(user::pack<int, char, std::string>)},
    {"empty pack", typeid(user::pack<>)},
    {"nested packs", typeid(user::pack<user::pack<int>, user::pack<>>)},
    {"nested templates", typeid(user::inner::outer<int>::nested<std::string>)},
    {"anonymous namespace", typeid(hidden)},
    {"inline namespace", typeid(user::versioned)},
    {"function pointer", typeid(void (*)(int, char const*))},
    {"function returning a function pointer", typeid(void (*(*)(int))(long))},
    {"member function pointer", typeid(int (user::widget::*)(double) const)},
    {"data member pointer", typeid(&user::widget::value)},
    {"cv pointer", typeid(int const volatile*)},
    {"const pointer", typeid(char* const*)},
    {"array", typeid(int[3][4])},
    {"pointer to array", typeid(int (*)[3])},
    {"unique_ptr of an array", typeid(std::unique_ptr<int[]>)},
    {"function with references", typeid(std::function<void(int&&, long const&)>)},
    {"function noexcept", typeid(user::pack<void() noexcept>)},
    {"const function noexcept", typeid(user::pack<float(double&, char) const noexcept>)},
    {"cv function with a ref-qualifier, noexcept",
     typeid(user::pack<void() const volatile&& noexcept>)},
    {"volatile function with a ref-qualifier", typeid(user::pack<void() volatile&>)},
    {"member function pointer, const & noexcept", typeid(void (user::widget::*)() const& noexcept)},
    {"qualified function twice", typeid(user::pack<void() const noexcept, void() const noexcept>)},
    {"variadic function", typeid(int (*)(char const*, ...))},
    {"ostream", typeid(std::ostream)},
    {"iostream", typeid(std::iostream)},
    {"allocator", typeid(std::allocator<int>)},
    {"builtin", typeid(unsigned long long)},
    {"nullptr_t", typeid(decltype(nullptr))},
    {"char16_t", typeid(char16_t)},
    {"local class", user::local_in_function(0)},
    {"lambda", user::lambda_in_function()},
    {"generic lambda", user::generic_lambda_in_function()},
    {"local class of a template", user::local_in_template(1.5)},
};

// The fixture holds no state; it only ties the parameter type to the suite.
class real_names : public ::testing::TestWithParam<real_type> {};

// Whole, and as the table spells it for this runtime where it holds the
// name (the names of the types above that the table's program has too).
TEST_P(real_names, read_whole_as_the_golden_table_spells_them) {
  // With the Itanium C++ ABI, name() returns the mangled form, which is what the demangler takes
  // and what the table's rows are keyed by.
  char const* const mangled = GetParam().type.name();
  std::string const got = demangle(mangled);
  // A name without a row passes on the strength of the status check inside demangle alone. The
  // comparison takes one column only, that of the runtime in use.
  for (vexlo_test::golden_row const& row : vexlo_test::golden)
    if (std::strcmp(row.mangled, mangled) == 0) EXPECT_EQ(got, on_libcxx ? row.llvm : row.gnu);
}

// GoogleTest numbers the cases by their place in real_types, so a type added in the middle shifts
// the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(demangle, real_names, ::testing::ValuesIn(real_types));

// These texts are written out by hand and do not depend on on_libcxx, so only types that both
// dialects spell alike belong here. In the row of fixed, 'a' comes out as its code, (char)97, and
// the unsigned long 7 as 7ul, while the int -3 and the bool need no mark of their type. Nested
// templates close with "> >", blank included.
TEST(demangle, writes_the_readable_names_it_should) {
  struct expectation {
    std::type_info const& type;
    char const* text;
  } const table[] = {
      {typeid(user::widget), "user::widget"},
      {typeid(user::derived), "user::derived"},
      {typeid(hidden), "(anonymous namespace)::hidden"},
      {typeid(user::fixed<-3, true, 'a', 7>), "user::fixed<-3, true, (char)97, 7ul>"},
      {typeid(user::pack<user::pack<int>>), "user::pack<user::pack<int> >"},
      {typeid(void (*)(int, char const*)), "void (*)(int, char const*)"},
      {typeid(int(user::widget::*)(double) const), "int (user::widget::*)(double) const"},
      {typeid(int const volatile*), "int const volatile*"},
      {typeid(std::out_of_range), "std::out_of_range"},
  };
  // EXPECT_EQ does not stop the loop, so one run reports each row that differs.
  for (auto const& e : table) EXPECT_EQ(demangle(e.type.name()), e.text);
}

// The runtime's own spelling where the two differ: the library is built
// with its runtime's dialect.
TEST(demangle, spells_as_the_runtime_it_is_built_on) {
  // The mangled name is the same for both runtimes; only the text chosen for it differs.
  EXPECT_EQ(demangle(typeid(decltype(nullptr)).name()),
            on_libcxx ? "std::nullptr_t" : "decltype(nullptr)");
  // The argument 1.5 makes T double. The mangled name of the enclosing function includes its
  // return type: the libc++ branch expects it in front of the scope, the other expects it left
  // out.
  EXPECT_EQ(demangle(user::local_in_template(1.5).name()),
            on_libcxx ? "std::type_info const& user::local_in_template<double>(double)::local"
                      : "user::local_in_template<double>(double)::local");
}

}  // namespace
