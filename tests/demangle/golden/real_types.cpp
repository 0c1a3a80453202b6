// Real types, whose typeid names the golden table of the demangler's tests
// is made of: compiled by each compiler on each runtime, it writes the
// name of every type below, one a line. The kinds of name a program's
// exceptions and their holders have: classes in namespaces and templates,
// closures, local and unnamed classes, function and member types, packs,
// literals, ABI tags.
#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <iostream>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

#include "user_types.hpp"

namespace {
// Members of an unnamed namespace have internal linkage, so other translation units may hold
// unrelated types of the same name. The namespace itself still shows up as a level in the typeid
// name.
struct hidden {};
template <typename T>
struct hidden_template {};
namespace deeper {
struct more_hidden {};
}  // namespace deeper
}  // namespace

namespace user {
namespace {
struct hidden_in_user {};
}  // namespace
}  // namespace user

// Its address is a template argument further down, which requires an object of static storage
// duration; a local variable could not take its place.
int global_int;

namespace names {

// Holds the pointers that type_info::name() returns. They stay valid until the program ends, so no
// text is copied. The order of insertion is the order of the printed rows, and duplicates are
// kept.
std::vector<char const*> all;

// typeid drops a reference and any top-level const or volatile, so add<local const&>() records the
// same name as add<local>(). Qualifiers behind a pointer or inside a template argument survive.
template <typename T>
void add() {
  all.push_back(typeid(T).name());
}

// Takes what typeid yields for an expression. A call with an argument cannot match the template
// above, which has no parameters, so add(typeid(x)) always lands here.
void add(std::type_info const& type) { all.push_back(type.name()); }

// Classes and closures local to functions of every kind.
void local_in_function(int) {
  // Three distinct classes in this function are called local. The Itanium ABI tells them apart by
  // a discriminator: none for the first, _0 for the second, _1 for the third.
  struct local {};
  add<local>();
  {
    // Hides the outer class until the block closes, so the add below records this one.
    struct local {};
    add<local>();
  }
  {
    struct local {};
    add<local>();
  }
  // Closures are numbered per parameter list within the enclosing function. This one and second
  // both take an int, so second carries a number, while no_parameters starts a count of its own.
  auto lambda = [](int) {};
  add(typeid(lambda));
  auto second = [](int) {};
  add(typeid(second));
  auto no_parameters = [] {};
  add(typeid(no_parameters));
  auto many = [](char const*, long&, std::string&&, int (*)(long), ...) {};
  add(typeid(many));
  add<decltype(&many)>();
  add<decltype(&lambda)>();
  add<decltype(lambda) const*>();
  // The reference is stripped, so this repeats the row of the plain closure; the const* before it
  // stays visible because it sits behind a pointer.
  add<decltype(lambda)&>();
  add<user::pack<decltype(lambda), decltype(second)>>();
  add<std::vector<decltype(lambda)>>();
  add<std::function<void(decltype(lambda))>>();
  auto takes_function = [](void (*)(), int(&)[3]) {};
  add(typeid(takes_function));
  add<decltype(&takes_function)>();
  add<decltype(takes_function) const>();
  add<user::pack<decltype(takes_function)*>>();
  auto takes_const_pointer = [](int const*, char const* const&) {};
  add(typeid(takes_const_pointer));
  add<decltype(takes_const_pointer) const*>();
  add<decltype(&takes_const_pointer)>();
  // Each auto acts as an invented template parameter, so the closure's signature refers to
  // parameters instead of concrete types.
  auto generic = [](auto, auto const&) {};
  add(typeid(generic));
  auto generic_forwarding = [](auto&&... args) { (void)sizeof...(args); };
  add(typeid(generic_forwarding));
  auto generic_mixed = [](int, auto*, auto const*) {};
  add(typeid(generic_mixed));
  add<decltype(&generic_mixed)>();
  auto templated = []<typename T>(T) {};
  add(typeid(templated));
  int captured = 0;
  auto capturing = [&captured](long) { (void)captured; };
  add(typeid(capturing));
  // Neither captures nor mutable, noexcept or a return type enter a closure's name. With an empty
  // parameter list, no_parameters, this one, noexcept_one and returning are therefore the first to
  // fourth of one series and differ in number alone.
  auto mutable_one = [captured]() mutable { ++captured; };
  add(typeid(mutable_one));
  auto noexcept_one = []() noexcept {};
  add(typeid(noexcept_one));
  auto returning = []() -> std::string { return {}; };
  add(typeid(returning));
  enum class local_enum { a };
  add<local_enum>();
  add<user::pack<local, local_enum>>();
  struct local_template_user {
    user::pack<local> member;
  };
  add<local_template_user>();
  add<local*>();
  add<local const&>();
  add<void (*)(local)>();
}

// Enough local classes of one name for two-digit discriminators.
void many_locals() {
// The braces matter: each expansion opens its own block, so struct many is a new type every time
// and not a redefinition.
#define VEXLO_LOCAL \
  {                 \
    struct many {}; \
    add<many>();    \
  }
  // Thirteen expansions. The nth class has discriminator n - 2, so the twelfth and thirteenth get
  // 10 and 11, which the ABI writes in a longer form, __10_ and __11_, than the single digits.
  VEXLO_LOCAL VEXLO_LOCAL VEXLO_LOCAL VEXLO_LOCAL VEXLO_LOCAL VEXLO_LOCAL VEXLO_LOCAL VEXLO_LOCAL
      VEXLO_LOCAL VEXLO_LOCAL VEXLO_LOCAL VEXLO_LOCAL VEXLO_LOCAL
#undef VEXLO_LOCAL
      auto l0 = [] {};
  // The closures that are not recorded still count: l0 has no number, l1 has 0, l10 has 9 and l11
  // has 10. Removing one would shift the names of those after it.
  auto l1 = [] {};
  auto l2 = [] {};
  auto l3 = [] {};
  auto l4 = [] {};
  auto l5 = [] {};
  auto l6 = [] {};
  auto l7 = [] {};
  auto l8 = [] {};
  auto l9 = [] {};
  auto l10 = [] {};
  auto l11 = [] {};
  add(typeid(l0));
  add(typeid(l9));
  add(typeid(l10));
  add(typeid(l11));
  (void)l1, (void)l2, (void)l3, (void)l4, (void)l5, (void)l6, (void)l7, (void)l8;
}

// The parameter types of the enclosing function are part of a local class's name, so the overloads
// give different rows although each class is called local.
void overloaded(char const*, ...) {
  struct local {};
  add<local>();
}
void overloaded(int&&, long const&, void (*)(int)) {
  struct local {};
  add<local>();
}
void overloaded(std::string const&, std::vector<int>) {
  struct local {};
  add<local>();
}
void overloaded(user::widget, user::widget*, int user::widget::*) {
  struct local {};
  add<local>();
}
// The first two parameters keep their bounds of 4 and 5, but int[6] is adjusted to int*, so the 6
// never reaches the signature.
void overloaded(int (&)[4], int (*)[5], int[6]) {
  struct local {};
  add<local>();
}

// The return type is not part of an ordinary function's mangled name. Where std::string carries an
// ABI tag, as in libstdc++'s newer string, the function's own name takes the tag, and the local
// class shows it.
std::string returns_tagged() {
  struct local {};
  add<local>();
  return {};
}

// Unlike an ordinary function, a template instance has its template arguments and return type
// encoded, with parameters written in terms of T. Each T used in all_names gives a fresh set of
// local types.
template <typename T>
void local_in_template(T) {
  struct local {};
  add<local>();
  auto lambda = [](T, int) {};
  add(typeid(lambda));
  auto generic = [](auto, T const&) {};
  add(typeid(generic));
  add<user::pack<local, T>>();
}

template <typename T, typename... U>
T returning_template(U...) {
  struct local {};
  add<local>();
  return T();
}

// U follows the pack and must come from the argument. pack_first<int, char>(1) puts both explicit
// types in T and deduces U as int; pack_first<>(1) leaves T empty.
template <typename... T, typename U>
void pack_first(U) {
  struct local {};
  add<local>();
}

// The return type depends on T, so the name has to encode the expression t + 1 itself and not its
// resulting type.
template <typename T>
auto with_decltype(T t) -> decltype(t + 1) {
  struct local {};
  add<local>();
  return t + 1;
}

// An lvalue int deduces T as int& and the parameter collapses to int&; an rvalue deduces T as int.
// These are two instances with two local classes.
template <typename T>
void forwarding(T&&) {
  struct local {};
  add<local>();
}

template <int N>
void with_number() {
  struct local {};
  add<local>();
}

struct member_functions {
  member_functions() {
    struct local {};
    add<local>();
  }
  // Its row is added when the object dies, so the scope of the object in all_names decides where
  // the row falls.
  ~member_functions() {
    struct local {};
    add<local>();
  }
  void plain() const {
    struct local {};
    add<local>();
    auto lambda = [this] { (void)this; };
    add(typeid(lambda));
  }
  // Callable on an rvalue only, hence the std::move at the call. That is a mere cast, so the
  // object stays usable afterwards.
  void qualified() const volatile&& {
    struct local {};
    add<local>();
  }
  static void alone() {
    struct local {};
    add<local>();
  }
  template <typename T>
  void member_template(T) {
    struct local {};
    add<local>();
  }
  int operator()(int) {
    struct local {};
    add<local>();
    return 0;
  }
};

void lambdas_in_lambdas() {
  auto outer = [] {
    auto inner = [] {};
    add(typeid(inner));
    struct in_lambda {};
    add<in_lambda>();
  };
  // The closure has to run, because the types inside it are recorded by its body.
  outer();
}

auto namespace_lambda = [](int) {};
// An inline variable may be defined in several translation units, so its closure needs a name they
// agree on; the plain variable above has no such need.
inline auto inline_lambda = [](long) {};

struct with_lambda_member {
  decltype([] {}) member;
};

void standard_and_user_types() {
  // The runtime decides how these are spelled, for example through inline namespaces, and default
  // arguments such as allocators appear in the name.
  add<std::string>();
  add<std::wstring>();
  add<std::u16string>();
  add<std::string_view>();
  add<std::vector<std::map<int, std::string>>>();
  add<std::map<std::string, std::vector<int>>>();
  add<std::list<int>>();
  add<std::unique_ptr<int[]>>();
  add<std::unique_ptr<user::widget>>();
  add<std::shared_ptr<std::string const>>();
  add<std::function<void(int&&, long const&)>>();
  add<std::function<std::string(std::string const&)>>();
  add<std::pair<int const, std::string>>();
  add<std::tuple<>>();
  add<std::tuple<int, char, std::string>>();
  add<std::array<int, 3>>();
  add<std::optional<int>>();
  add<std::variant<int, std::string>>();
  add<std::integer_sequence<int, 1, 2, 3>>();
  add<std::integral_constant<bool, true>>();
  add<std::chrono::duration<long, std::ratio<1, 1000>>>();
  add<std::ostream>();
  add<std::istream>();
  add<std::iostream>();
  add<std::allocator<int>>();
  add<std::runtime_error>();
  add<std::out_of_range>();
  add<std::bad_alloc>();
  add<std::exception_ptr>();
  add<std::nested_exception>();
  add<std::vector<std::vector<std::vector<int>>>>();
  add<std::map<std::string, std::map<std::string, std::string>>>();

  add<user::widget>();
  add<user::derived>();
  add<user::fixed<-3, true, 'a', 7>>();
  add<user::fixed<0, false, '\0', 0>>();
  // The value 5 recurs in several types. Each makes a separate specialization, so the name must
  // show the literal's type as well as its value.
  add<user::any_value<5>>();
  add<user::any_value<5u>>();
  add<user::any_value<5l>>();
  add<user::any_value<5ul>>();
  add<user::any_value<5ll>>();
  add<user::any_value<5ull>>();
  add<user::any_value<-5ll>>();
  add<user::any_value<'c'>>();
  // char, signed char and unsigned char are three distinct types. The casts are needed because
  // these types, like short, have no literal suffix.
  add<user::any_value<(signed char)65>>();
  add<user::any_value<(unsigned char)65>>();
  add<user::any_value<(short)5>>();
  add<user::any_value<(unsigned short)5>>();
  add<user::any_value<L'w'>>();
  add<user::any_value<u8'x'>>();
  add<user::any_value<u'x'>>();
  add<user::any_value<U'x'>>();
  add<user::any_value<true>>();
  add<user::any_value<nullptr>>();
  add<user::any_value<user::colour::green>>();
  add<user::any_value<user::blue>>();
  add<user::any_value<(__int128)5>>();
#if !defined(__clang__)
  // Clang 14 takes no floating-point template argument.
  add<user::any_value<1.5>>();
#endif
  add<user::any_value<&global_int>>();
  add<user::pointer_value<nullptr>>();
  add<user::pointer_value<&global_int>>();
  add<user::tinted<user::colour::green>>();
  add<user::plain_tinted<user::blue>>();
  add<user::plain_tinted<user::yellow>>();
  add<user::pack<int, char, std::string>>();
  add<user::pack<>>();
  add<user::pack<user::pack<int>, user::pack<>>>();
  // Empty packs inside packs: this must stay distinct from pack<> and from pack<pack<>, int>.
  add<user::pack<user::pack<>>>();
  add<user::pack<user::pack<>, int>>();
  add<user::first_and_rest<int>>();
  add<user::first_and_rest<int, char>>();
  add<user::first_and_rest<user::first_and_rest<int>>>();
  add<user::first_and_rest<user::pack<int>>>();
  add<user::first_and_rest<int, user::first_and_rest<int>>>();
  add<user::first_and_rest<user::first_and_rest<int>, user::first_and_rest<char>>>();
  add<user::numbers<>>();
  add<user::numbers<1, -2, 3>>();
  add<user::holder<user::pack>>();
  add<user::holder<std::tuple>>();
  add<user::inner::outer<int>::nested<std::string>>();
  add<user::inner::outer<int>::plain>();
  add<user::inner::outer<user::inner::outer<int>>::nested<user::inner::outer<int>>>();
  add<hidden>();
  add<hidden_template<hidden>>();
  add<deeper::more_hidden>();
  add<user::hidden_in_user>();
  add<user::versioned>();
  add<user::tagged>();
  add<user::twice_tagged>();
  add<user::tagged_template<int>>();
  add<user::pack<user::tagged, user::tagged>>();
  add<user::tagged[3]>();
  add<user::tagged(*)[3]>();
  add<user::tagged_template<int>[2][3]>();
  add<decltype(user::holds_unnamed::first)>();
  add<decltype(user::holds_unnamed::second)>();
  add<decltype(user::holds_unnamed::third)>();
  // A repeated component is written as a back reference in the mangled name, so the second mention
  // must resolve to the same unnamed class.
  add<user::pack<decltype(user::holds_unnamed::first), decltype(user::holds_unnamed::first)>>();
  add<user::pack<decltype(user::holds_unnamed::first)*, decltype(user::holds_unnamed::second)>>();
  add<decltype(user::unnamed_object)>();
  add<user::named_by_typedef>();
  add<decltype(namespace_lambda)>();
  add<decltype(inline_lambda)>();
  add<decltype(with_lambda_member::member)>();
  // A GNU vector of 16 bytes, which is four ints of 4 bytes.
  add<int __attribute__((vector_size(16)))>();
}

void builtins_and_declarators() {
  add<bool>();
  add<char>();
  add<signed char>();
  add<unsigned char>();
  add<wchar_t>();
  add<char8_t>();
  add<char16_t>();
  add<char32_t>();
  add<short>();
  add<unsigned short>();
  add<int>();
  add<unsigned>();
  add<long>();
  add<unsigned long>();
  add<long long>();
  add<unsigned long long>();
  add<__int128>();
  add<unsigned __int128>();
  add<float>();
  add<double>();
  add<long double>();
  add<decltype(nullptr)>();
  add<void*>();
  add<void const*>();
  add<int const volatile*>();
  add<char* const*>();
  add<char const* const* volatile*>();
  // Both this and the next line lose their reference and record plain int*.
  add<int*&>();
  add<int*&&>();
  add<int[3][4]>();
  add<int[][3]>();
  add<int(*)[3]>();
  // Records int[3], since the reference goes; the pointer to an array in the line before is kept.
  add<int(&)[3]>();
  add<int(*)[3][4]>();
  add<int const(*)[3]>();
  add<int* [3]>();
  add<int (*[3])(long)>();
  add<int (*(*)[3])(long)>();
  add<void (*)(int, char const*)>();
  add<void (*(*)(int))(long)>();
  // Read from the inside: a pointer to a function of int, returning a pointer to a function of
  // long, returning a pointer to a function of char that returns void.
  add<void (*(*(*)(int))(long))(char)>();
  add<int(*(*)())[3]>();
  add<void (&)(int)>();
  add<void (&&)(int)>();
  add<int (*)(char const*, ...)>();
  add<void (*)(void (*)() noexcept)>();
  add<void (*)() noexcept>();
  add<void (*)(int(*)[3], int(&)[4])>();
  add<int (user::widget::*)(double) const>();
  add<void (user::widget::*)(int)>();
  add<void (user::widget::*)() const& noexcept>();
  add<void (user::widget::*)() volatile&&>();
  add<void (user::widget::*)() const volatile noexcept>();
  add<void (*(user::widget::*)() const)()>();
  add<void (*(user::widget::*)())()>();
  add<decltype(&user::widget::maker)>();
  add<decltype(&user::widget::value)>();
  add<decltype(&user::widget::values)>();
  add<int const user::widget::*>();
  add<int * user::widget::*>();
  add<int user::widget::*user::widget::*>();
  add<int user::member_of<int>::*>();
  add<int (user::widget::*(*)[2])(double) const>();
  // Function types with const, volatile or a ref-qualifier cannot be given to typeid directly, so
  // pack carries them as arguments. The noexcept is part of the type, so this differs from the
  // next row.
  add<user::pack<void() noexcept>>();
  add<user::pack<void()>>();
  add<user::pack<int(char, ...)>>();
  add<user::pack<float(double&, char) const noexcept>>();
  add<user::pack<void() const volatile&& noexcept>>();
  add<user::pack<void() volatile&>>();
  add<user::pack<void() const>>();
  add<user::pack<void() const&>>();
  add<user::pack<void() &&>>();
  add<user::pack<void()& noexcept>>();
  add<user::pack<void() const noexcept, void() const noexcept>>();
  add<user::pack<void (*)(), void (*)()>>();
  add<user::pack<void (*() const)()>>();
  add<user::pack<void (*())()>>();
  add<user::pack<int(*())[3]>>();
  add<user::pack<user::fn_of_pack>>();
  add<user::pack<user::fn_of<>, user::fn_of<int, char>>>();
  add<user::pack<int[]>>();
  add<user::pack<int[3]>>();
  add<user::pack<int(&)[3]>>();
  // As template arguments these keep the qualifiers that typeid would drop at top level.
  add<user::pack<int const, int volatile, int const volatile>>();
  add<user::pack<decltype(nullptr)>>();
  add<std::unique_ptr<void (*[])(int)>>();
}

// Local types are recorded only when their function runs, so every function needs a call here, and
// the order of calls fixes the order of rows.
void all_names() {
  add(user::local_in_function(0));
  add(user::lambda_in_function());
  add(user::generic_lambda_in_function());
  add(user::local_in_template(1.5));
  local_in_function(0);
  many_locals();
  overloaded("");
  int i = 0;
  // The literal 0 could also convert to the null pointer of the variadic overload, but binding to
  // int&& is the better match.
  overloaded(0, 0L, nullptr);
  overloaded(std::string(), std::vector<int>());
  overloaded(user::widget(), nullptr, nullptr);
  int four[4];
  overloaded(four, nullptr, nullptr);
  (void)i;
  returns_tagged();
  // The qualification keeps argument-dependent lookup out: user has a local_in_template too, which
  // an unqualified call with a user::pack<int> argument would also find.
  names::local_in_template(1.5);
  names::local_in_template(std::string());
  names::local_in_template(user::pack<int>());
  names::local_in_template(&i);
  returning_template<int>('a', 2L);
  returning_template<std::string>();
  pack_first<>(1);
  pack_first<int, char>(1);
  with_decltype(1);
  forwarding(i);
  forwarding(1);
  with_number<7>();
  with_number<-7>();
  {
    // The enclosing block ends the object's life here, so the destructor's row follows that of
    // operator() and precedes those of lambdas_in_lambdas.
    member_functions m;
    m.plain();
    std::move(m).qualified();
    member_functions::alone();
    m.member_template(1);
    m.member_template(std::string());
    m(1);
  }
  lambdas_in_lambdas();
  standard_and_user_types();
  builtins_and_declarators();
}

}  // namespace names

// Names are collected in full before printing, and written exactly as the runtime returns them,
// without demangling.
int main() {
  names::all_names();
  for (char const* name : names::all) std::printf("%s\n", name);
}
