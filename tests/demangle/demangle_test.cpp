// The bounded demangler, in the dialect this program is linked with: the
// manglings written by hand that no typeid of the compilers here gives, and
// its bounds: a buffer too small, a mangling it does not know, input that
// would make it recurse, loop or overrun.
#include "demangle/demangle.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "demangle/dialect_under_test.hpp"

namespace {

using tavik::detail::cut_mark;
using tavik::detail::demangle_status;
using tavik::detail::demangle_type;

struct demangled {
  demangle_status status;
  std::string text;
};

// Demangles into a buffer of `size` bytes inside a larger one, and checks
// that nothing is written beyond it and that the reported length is true.
demangled demangle(char const* mangled, std::size_t size) {
  constexpr std::size_t guard = 64;
  std::vector<char> buffer(size + guard, '\x7f');
  auto const result = demangle_type(mangled, buffer.data(), size);
  for (std::size_t i = size; i < buffer.size(); ++i)
    EXPECT_EQ(buffer[i], '\x7f') << "written past the buffer at " << i << " for " << mangled;
  if (size > 0) {
    EXPECT_LT(result.length, size) << mangled;
    EXPECT_EQ(buffer[result.length], '\0') << mangled;
    EXPECT_EQ(std::strlen(buffer.data()), result.length) << mangled;
  }
  return {result.status, std::string(buffer.data(), size > 0 ? result.length : 0)};
}

// Manglings that no typeid of the compilers here gives, written by hand:
// the substitutions of every kind, literals, qualifiers, local names. Each
// row gives the spelling of GCC's runtime, then LLVM's where it differs;
// shown_mangled where this demangler shows the mangling. Where the
// runtimes read a mangling that no compiler writes each its own way, the
// row has this demangler's one spelling (demangle.cpp lists them).
constexpr char const* shown_mangled = nullptr;

struct spelling {
  char const* mangled;
  char const* gnu;
  // A row with one spelling has it on both runtimes.
  char const* llvm = gnu;
};

void PrintTo(spelling const& row, std::ostream* os) { *os << row.mangled; }

spelling const handwritten[] = {
    {"N1xILb0ELb1ELc65ELa65ELh65ELs5ELt5ELi5ELin5ELj5ELl5ELm5ELx5ELy5ELw65ELn5ELo5EEE",
     "x<false, true, (char)65, (signed char)65, (unsigned char)65, (short)5, (unsigned short)5, 5, "
     "-5, 5u, 5l, 5ul, 5ll, 5ull, (wchar_t)65, (__int128)5, (unsigned __int128)5>"},
    {"N1xISsSbIcESiSoSdSaIiEEE",
     "x<std::string, std::basic_string<char>, std::istream, std::ostream, std::iostream, "
     "std::allocator<int> >"},
    {"N1a1bIiE1cIS1_S2_EE", "a::b<int>::c<a::b<int>, a::b<int>::c>"},
    {"N1aIiE1bE", "a<int>::b"},
    {"St3mapIiiSt4lessIiESaISt4pairIKiiEEE",
     "std::map<int, int, std::less<int>, std::allocator<std::pair<int const, int> > >"},
    {"N1xIgDdDeDfDhDaDcEE",
     "x<__float128, decimal64, decimal128, decimal32, half, auto, decltype(auto)>"},
    {"N1xIFvvREEE", "x<void () &>"},
    {"N1xIFvvOEEE", "x<void () &&>"},
    {"N1xIDoFvvEEE", "x<void () noexcept>"},
    // A function's cv- and ref-qualifiers with and without noexcept, which
    // each runtime puts in its own order.
    {"N1xIKDoFfRdcEEE", "x<float (double&, char) noexcept const>",
     "x<float (double&, char) const noexcept>"},
    {"N1xIVDoFvvREEE", "x<void () noexcept volatile &>", "x<void () volatile & noexcept>"},
    {"N1xIKDoFvvEEE", "x<void () noexcept const>", "x<void () const noexcept>"},
    {"N1xIVKDoFvvREEE", "x<void () noexcept const volatile &>",
     "x<void () const volatile & noexcept>"},
    {"N1xIrVKDoFvvOEEE", "x<void () noexcept const volatile restrict &&>",
     "x<void () const volatile restrict && noexcept>"},
    {"N1xIDoFvvOEEE", "x<void () noexcept &&>", "x<void () && noexcept>"},
    {"N1xIrFvvEEE", "x<void () restrict>"},
    {"N1xIVFvvOEEE", "x<void () volatile &&>"},
    {"N1xIKFvvREEE", "x<void () const &>"},
    {"MN1xEKDoFvvRE", "void (x::*)() noexcept const &", "void (x::*)() const & noexcept"},
    {"MN1xEVKDoFvvOE", "void (x::*)() noexcept const volatile &&",
     "void (x::*)() const volatile && noexcept"},
    {"MN1xErDoFvvE", "void (x::*)() noexcept restrict", "void (x::*)() restrict noexcept"},
    {"N1xIKDoFPDoFvvEvREEE", "x<void (*() noexcept const &)() noexcept>",
     "x<void (* ())() noexcept const & noexcept>"},
    {"N1xIKDoFPFvvEvEEE", "x<void (*() noexcept const)()>", "x<void (* ())() const noexcept>"},
    {"PDoFPDoFvvEvE", "void (*(*)() noexcept)() noexcept", "void (* (*)())() noexcept noexcept"},
    // The qualified function is one candidate for substitution, whole.
    {"N1xIKDoFvvES0_EE", "x<void () noexcept const, void () noexcept const>",
     "x<void () const noexcept, void () const noexcept>"},
    {"N1xIVKFvvOES0_EE", "x<void () const volatile &&, void () const volatile &&>"},
    {"FviszE", "void (int, short, ...)"},
    {"N1xIKFvvEEE", "x<void () const>"},
    {"MN1xEKFPFvvEvE", "void (* (x::*)() const)()", "void (* (x::*)())() const"},
    {"N1xIKFPFvvEvEEE", "x<void (*() const)()>", "x<void (* ())() const>"},
    {"N1xIOFPFvvEvEEE", "x<void (*(&&)())()>", "x<void (* (&&)())()>"},
    {"KPFvvE", "void (* const)()"},
    {"PPFvvE", "void (**)()"},
    {"RA3_i", "int (&) [3]"},
    {"A3_A_A_A4_i", "int [3][][][4]"},
    {"A3_N1aB1xE", "a[abi:x] [3]", "a[abi:x][3]"},
    {"N2a<IiEE", "a<<int>"},
    {"N1zIiJxEcEE", "z<int, long long, char>"},
    {"1xIJiJJiJEE1xJEEEE", "x<int, int, x>"},
    {"N1zIiN1zIiJEJN1zIiJEJEEEJEJEEEEJEEE", "z<int, z<int, , z<int>>>", "z<int, z<int, z<int> > >"},
    {"PA3_N1aB1xE", "a[abi:x] (*) [3]"},
    {"MN1xEA3_i", "int (x::*) [3]", "int(x::*) [3]"},
    {"MN1xEKFvvE", "void (x::*)() const"},
    {"N1xIA_iEE", "x<int []>"},
    {"N1xB5cxx11E", "x[abi:cxx11]"},
    {"N1a1bB5cxx11IiEE", "a::b[abi:cxx11]<int>"},
    {"N1xIiJEEE", "x<int>"},
    {"N1xIJEiEE", "x<, int>", "x<int>"},
    {"N1xIiJEcEE", "x<int, , char>", "x<int, char>"},
    {"N1xIJEEE", "x<>"},
    {"N1xIJJEiEJEE", shown_mangled},
    {"N1xIJicEJEEE", "x<int, char>"},
    {"1xIJi1xIJiJEEEJEEE", "x<int, x<int>>", "x<int, x<int> >"},
    {"FPcvE", "char* ()"},
    {"PFPcvE", "char* (*)()"},
    {"PFPFvlEiE", "void (*(*)(int))(long)", "void (* (*)(int))(long)"},
    {"N1xIFPFvvEvEEE", "x<void (*())()>", "x<void (* ())()>"},
    {"RFPFvvEvE", "void (*(&)())()", "void (* (&)())()"},
    {"PFPA3_ivE", "int (*(*)()) [3]", "int (* (*)()) [3]"},
    {"MN1xEFPFvvEvE", "void (* (x::*)())()"},
    {"MN1xEFPcvE", "char* (x::*)()"},
    {"N1xIL1en5EEE", "x<(e)-5>"},
    {"Z3fooiE5local", "foo(int)::local"},
    {"ZN4user3runEvE5local", "user::run()::local"},
    {"ZNK4user6widget3getEvE1l", "user::widget::get() const::l"},
    {"ZN4user6widgetC2EvE5local", "user::widget::widget()::local"},
    {"ZN4user6widgetD1EvE5local", "user::widget::~widget()::local"},
    {"Z3foovE5local_0", "foo()::local"},
    {"Z3foovE5local__12_", "foo()::local"},
    // Discriminators as loosely as each runtime reads them.
    // Only the discriminators that compilers write, after any name (each
    // runtime reads some others, each its own).
    {"Z3foovE5local__5_", "foo()::local"},
    {"Z3foovEUt__3", "foo()::{unnamed type#1}", "foo()::'unnamed'"},
    {"Z3foovE5local_12", shown_mangled},
    {"Z3foovE5local_", shown_mangled},
    {"Z3foovE5local_n", shown_mangled},
    {"Z3foovE5local__5", shown_mangled},
    {"Z3foovE5local___", shown_mangled},
    {"Z3foovE5local12", shown_mangled},
    {"N1xIZ3foovE5local_12iEE", shown_mangled},
    {"N1xIZ3foovE5local___iEE", shown_mangled},
    {"FvZ1fvE1a_62iE", shown_mangled},
    {"Z3foovEUlvE_3", shown_mangled},
    {"Z3foovEUt_3", shown_mangled},
    {"Z4mainE5local", "main::local"},
    {"Z4mainEUlvE_", "main::{lambda()#1}", "main::'lambda'()"},
    // A substitution for a part that holds a template parameter, inside a
    // pointer or an argument list, used in another list: GCC's runtime
    // would print the parameter as it reads it there.
    {"ZN1fIiEEvPT_E1aIS1_E", shown_mangled, "void f<int>(int*)::a<int*>"},
    {"Z1fIiEvPT_EUlS1_E_", shown_mangled, "void f<int>(int*)::'lambda'(int*)"},
    {"Z1fIiEv1xIT_EEUlS2_E_", shown_mangled, "void f<int>(x<int>)::'lambda'(x<int>)"},
    // GCC's runtime gives up on a closure under qualifiers that one of its
    // parameters shares, and only then.
    {"PVZ4mainEUlPViE_", shown_mangled, "main::'lambda'(int volatile*) volatile*"},
    {"PrZ4mainEUlPriE_", shown_mangled, "main::'lambda'(int restrict*) restrict*"},
    {"PVZ4mainEUlPriE_", "main::{lambda(int restrict*)#1} volatile*",
     "main::'lambda'(int restrict*) volatile*"},
    {"Z4mainEUliE0_", "main::{lambda(int)#2}", "main::'lambda0'(int)"},
    {"Z4mainEUt_", "main::{unnamed type#1}", "main::'unnamed'"},
    // Template parameters among a closure's parameters, and substituted
    // into them.
    {"Z4mainEUlT_E_", "main::{lambda(auto:1)#1}", "main::'lambda'(auto)"},
    {"Z4mainEUlT_T0_E_", "main::{lambda(auto:1, auto:2)#1}", "main::'lambda'(auto, auto)"},
    {"Z4mainEUlT_S_E_", "main::{lambda(auto:1, auto:1)#1}", "main::'lambda'(auto, auto)"},
    {"Z4mainEUlRT_OT0_E_", "main::{lambda(auto:1&, auto:2&&)#1}", "main::'lambda'(auto&, auto&&)"},
    {"Z4mainEUlZ1fT_E1aE_", "main::{lambda(f(auto:1)::a)#1}", "main::'lambda'(f(auto)::a)"},
    {"Z4mainEUlZ1fIiEvT_E1aE_", "main::{lambda(f<int>(auto:1)::a)#1}",
     "main::'lambda'(void f<int>(int)::a)"},
    {"ZN1fIiEEvT_EUlT_E_", "f<int>(int)::{lambda(auto:1)#1}", "void f<int>(int)::'lambda'(auto)"},
    {"ZN1fIiEEvT_EUlS0_E_", "f<int>(int)::{lambda(auto:1)#1}", "void f<int>(int)::'lambda'(int)"},
    {"ZN1fIiEEvT_EUlPS0_E_", "f<int>(int)::{lambda(auto:1*)#1}",
     "void f<int>(int)::'lambda'(int*)"},
    {"ZUlZN1fIiEEvT_E2lcE_E2l_", "{lambda(f<int>(auto:1)::lc)#1}::l_",
     "'lambda'(void f<int>(int)::lc)::l_"},
    {"N1xIiZNS_IcEEvT_EUlT_E_EE", "x<int, x<char>(char)::{lambda(auto:1)#1}>",
     "x<int, void x<char>(char)::'lambda'(auto)>"},
    {"N1xIZ4mainEUlT_E_S1_EE", "x<main::{lambda(auto:1)#1}, main::{lambda(auto:1)#1}>",
     "x<main::'lambda'(auto), main::'lambda'(auto)>"},
    // A closure's parameters with a pointer to the closure.
    {"PZ1nEUliE_", "n::{lambda(int)#1}*", "n::'lambda'(int)*"},
    {"PN1xIZ1nEUlFolEE_EE", "x<n::{lambda(unsigned __int128 (long))#1}>*",
     "x<n::'lambda'(unsigned __int128 (long))>*"},
    {"KPZ1fEUlKiE_", "f::{lambda(int const)#1}* const", "f::'lambda'(int const)* const"},
    {"KZ1fEUlViE_", "f::{lambda(int volatile)#1} const", "f::'lambda'(int volatile) const"},
    {"RZUlFvvEE_vE1a", "{lambda(void ())#1}()::a&", "'lambda'(void ())()::a&"},
    // Template arguments after an unscoped closure or unnamed type, which
    // GCC's runtime reads as an old-style pack ("I...E"), which is no
    // template argument here.
    {"1xIZ1aEUt_IiE1cE", "x<a::{unnamed type#1}<int>, c>", "x<a::'unnamed'<int>, c>"},
    {"1xIZ1aEUlvE_IiEE", "x<a::{lambda()#1}<int> >", "x<a::'lambda'()<int> >"},
    {"1xIStUt_IiEE", "x<std::{unnamed type#1}<int> >", "x<std::'unnamed'<int> >"},
    {"1xIIiEE", shown_mangled},
    {"1xIiIcdEE", shown_mangled},
    {"1xIIEiE", shown_mangled},
    {"1xIJIiEEE", shown_mangled},
    // A template parameter that names a pack: its first element.
    {"ZN1fIJicEEEvT_E1a", "f<int, char>(int)::a", "void f<int, char>(int)::a"},
    {"ZN1fIJicEEEvPT_E1a", "f<int, char>(int*)::a", "void f<int, char>(int*)::a"},
    // An unnamed type is a candidate on its own as well on GCC's runtime.
    {"N1xIN1aUt_1bES1_EE", "x<a::{unnamed type#1}::b, {unnamed type#1}>",
     "x<a::'unnamed'::b, a::'unnamed'>"},
    {"N1xINUt_1bES1_EE", "x<{unnamed type#1}::b, {unnamed type#1}>",
     "x<'unnamed'::b, 'unnamed'::b>"},
    {"N1xIN1aUt_B3tagES1_EE", "x<a::{unnamed type#1}[abi:tag], {unnamed type#1}>",
     "x<a::'unnamed'[abi:tag], a::'unnamed'[abi:tag]>"},
    {"N1xIZ1fvEUt_S0_EE", "x<f()::{unnamed type#1}, {unnamed type#1}>",
     "x<f()::'unnamed', f()::'unnamed'>"},
    {"N1xIZ1fvEUt_S1_EE", "x<f()::{unnamed type#1}, f()::{unnamed type#1}>", shown_mangled},
    // Only "_GLOBAL__N" begins an anonymous namespace's name, and only a
    // source name's: not as older targets wrote it, not an ABI tag's or a
    // vendor's type's.
    {"N12_GLOBAL__N_11xE", "(anonymous namespace)::x"},
    {"N12_GLOBAL_.N_32idE", "_GLOBAL_.N_3::id"},
    {"N12_GLOBAL_$N_32idE", "_GLOBAL_$N_3::id"},
    {"1aB12_GLOBAL__N_1", "a[abi:_GLOBAL__N_1]"},
    {"u12_GLOBAL__N_1", "_GLOBAL__N_1"},
    {"N1xIu12_GLOBAL__N_1EE", "x<_GLOBAL__N_1>"},
    // A chain of references collapses whole.
    {"OOOOl", "long&&"},
    {"RORl", "long&"},
    {"ROOl", "long&"},
    {"u3foo", "foo"},
    {"St1aIu3fooS0_E", "std::a<foo, foo>"},  // a vendor's type, then a substitution that names it
    {"Dd", "decimal64"},
    {"Dh", "half"},
    {"Du", "char8_t"},
};

class handwritten_manglings : public ::testing::TestWithParam<spelling> {};

// What the row says for this runtime, with no runtime asked.
TEST_P(handwritten_manglings, read_as_the_row_says_for_this_runtime) {
  spelling const& row = GetParam();
  char const* const expected = vexlo_test::spelling_here(row.gnu, row.llvm);
  demangled const got = demangle(row.mangled, 512);
  if (expected == shown_mangled) {
    EXPECT_EQ(got.status, demangle_status::unknown) << got.text;
    EXPECT_EQ(got.text, row.mangled);
  } else {
    EXPECT_EQ(got.status, demangle_status::complete) << got.text;
    EXPECT_EQ(got.text, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(demangle, handwritten_manglings, ::testing::ValuesIn(handwritten));

// Where GCC's runtime prints a text of its own making, this demangler shows
// the mangling on it; LLVM's runtime reads these as this demangler does.
TEST(demangle, shows_mangled_what_gccs_runtime_prints_its_own_way) {
  struct row {
    char const* mangled;
    char const* llvm;
  } const table[] = {
      // What is around a closure goes into its parameters there:
      // "n::{lambda(int (&)(long))#1}".
      {"RZ1nEUlFilEE_", "n::'lambda'(int (long))&"},
      {"KZ1nEUlFilEE_", "n::'lambda'(int (long)) const"},
      {"PZ1nEUlPFilEE_", "n::'lambda'(int (*)(long))*"},
      {"A3_Z1nEUlA2_iE_", "n::'lambda'(int [2]) [3]"},
      {"MN1xEZ1nEUlFilEE_", "n::'lambda'(int (long)) x::*"},
      {"PZ1nEUlZ1fvEUlFvvEE_E_", "n::'lambda'(f()::'lambda'(void ()))*"},
      {"RZUlFvvEE_E1a", "'lambda'(void ())::a&"},
      // A parameter's qualifier that the closure has too is dropped there:
      // "f::{lambda(int)#1} const".
      {"KZ1fEUlKiE_", "f::'lambda'(int const) const"},
      {"PKZ1fEUlKiE_", "f::'lambda'(int const) const*"},
      // A template parameter substituted into another template's function
      // names that one's argument there: "g<char>(char)::b".
      {"N1xIZN1fIiEEvT_E1aZN1gIcEEvS1_E1bEE", "x<void f<int>(int)::a, void g<char>(int)::b>"},
      {"N1xIZN1fIiEEvT_E1aZN1gIcEEvPS1_E1bEE", "x<void f<int>(int)::a, void g<char>(int*)::b>"},
  };
  for (row const& r : table) {
    demangled const got = demangle(r.mangled, 512);
    if (!vexlo_test::llvm_dialect) {
      EXPECT_EQ(got.status, demangle_status::unknown) << r.mangled << " gave " << got.text;
      EXPECT_EQ(got.text, r.mangled);
    } else {
      EXPECT_EQ(got.status, demangle_status::complete) << r.mangled << " gave " << got.text;
      EXPECT_EQ(got.text, r.llvm) << r.mangled;
    }
  }
}

TEST(demangle, cuts_a_long_name_to_the_buffer_and_marks_the_cut) {
  char const* const mangled =
      "St6vectorISt3mapIiNSt7__cxx1112basic_stringIcSt11char_"
      "traitsIcESaIcEEESt4lessIiESaISt4pairIKiS6_EEESaISD_EE";
  std::string const whole =
      "std::vector<std::map<int, std::__cxx11::basic_string<char, std::char_traits<char>, "
      "std::allocator<char> >, std::less<int>, std::allocator<std::pair<int const, "
      "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > > >, "
      "std::allocator<std::map<int, std::__cxx11::basic_string<char, std::char_traits<char>, "
      "std::allocator<char> >, std::less<int>, std::allocator<std::pair<int const, "
      "std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > > > > > >";
  std::size_t const mark = std::strlen(cut_mark);
  for (std::size_t size : {std::size_t{100}, whole.size(), std::size_t{5}, std::size_t{2}}) {
    demangled const got = demangle(mangled, size);
    EXPECT_EQ(got.status, demangle_status::cut) << size;
    ASSERT_EQ(got.text.size(), size - 1);
    if (size - 1 >= mark) {
      EXPECT_EQ(got.text.substr(size - 1 - mark), cut_mark);
      EXPECT_EQ(got.text.substr(0, size - 1 - mark), whole.substr(0, size - 1 - mark));
    }
  }
  // One byte for the NUL more than the name: whole, unmarked.
  demangled const fits = demangle(mangled, whole.size() + 1);
  EXPECT_EQ(fits.status, demangle_status::complete);
  EXPECT_EQ(fits.text, whole);
  // No room even for the NUL: nothing written.
  EXPECT_EQ(demangle(mangled, 0).text, "");
}

// The substitution that names the n-th candidate (from 0).
std::string substitution(std::size_t n) {
  if (n == 0) return "S_";
  std::string digits;
  for (std::size_t id = n - 1;; id /= 36) {
    digits.insert(digits.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[id % 36]);
    if (id < 36) break;
  }
  return "S" + digits + "_";
}

// x<int*, int**, int***, ...> with `count` arguments, each a pointer to
// the one before it, which a substitution names: a tree as deep as the
// arguments are many, under a shallow mangling.
std::string deepening_arguments(std::size_t count) {
  // x itself is the first substitution, int* the second.
  std::string mangled = "N1xIPi";
  for (std::size_t n = 1; n < count; ++n) mangled += "P" + substitution(n);
  return mangled + "EE";
}

// y<x<int>, x<x<int> >, x<x<x<int> > >, ...> with `count` arguments: the
// depth grows through the argument lists alone.
std::string nesting_arguments(std::size_t count) {
  // y is the first substitution, x the second, x<int> the third.
  std::string mangled = "N1yI1xIiE";
  for (std::size_t n = 2; n <= count; ++n) mangled += "S0_I" + substitution(n) + "E";
  return mangled + "EE";
}

TEST(demangle, shows_a_mangling_it_does_not_know_as_it_is) {
  std::string const deep(2000, 'P');
  std::string const too_deep = deep + "i";
  std::string const long_name = "N" + std::string(600, '\0') + "E";
  std::string const too_deep_a_tree = deepening_arguments(100);
  std::string const too_deep_a_list = nesting_arguments(100);
  std::string const too_many_arguments = "N1xI" + std::string(300, 'i') + "EE";
  auto const names = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "1a";
    return text;
  };
  std::string const too_many_names = "N1xI" + names(300) + "EE";
  std::string const too_deep_a_name = "N" + names(100) + "E";
  char const* const table[] = {
      "Dv4_f",                     // a vector type
      "N1xIXadL_Z1fvEEEE",         // an expression argument
      "N1xILf3f800000EEE",         // a floating literal
      "1xILZ1aE1b1EE",             // an external name as a literal
      "Z3foovE5local_n5",          // a negative discriminator
      "Z3foovE5local__12",         // one without its closing '_'
      "Z1fE1a_9999999999",         // one too large for either runtime
      "N3foo",                     // cut short
      "N3fooE3bar",                // more after the name
      "12abc",                     // a source name longer than the input
      "S_",                        // a substitution with nothing to stand for
      "T_",                        // a template parameter outside a template
      "",                          // nothing
      "N1xIEE",                    // empty argument list
      "_Z3foov",                   // a function's symbol, not a type
      "NSbD2E",                    // a destructor named after a substitution
      "KA3_i",                     // qualifiers of an array, not of its elements
      "KKi",                       // qualified twice
      "FA3_ivE",                   // a function returning an array
      "PKFvvE",                    // a pointer to a qualified function
      "PKDoFvvRE",                 // the same, noexcept
      "N1xIKFvvES1_EE",            // the unqualified function, which is no candidate
      "N1xIFvvEKS0_EE",            // qualifiers on a function that a substitution names
      "N1xIDoFvvEVS0_EE",          // the same, noexcept
      "N1xIKDoFvvEPS0_EE",         // a pointer to a qualified function, substituted
      "DoKFvvE",                   // noexcept before the cv-qualifiers
      "N1xIDwiEFvvEEE",            // a dynamic exception list: throw(int)
      "N1xIDOLb1EEFvvEEE",         // noexcept with an expression
      "N1xIKDxFvvEEE",             // transaction_safe
      "Rv",                        // a reference to void
      "MPii",                      // a member of a pointer, which is no class
      "N1x:aaaaaaaaaaE",           // a colon where a length's digit goes
      too_deep.c_str(),            // nesting beyond the parser's bound
      too_deep_a_tree.c_str(),     // a tree deeper than the printer's bound
      too_deep_a_list.c_str(),     // the same through argument lists
      too_many_arguments.c_str(),  // more arguments than the lists hold
      too_many_names.c_str(),      // more names than the nodes hold
      too_deep_a_name.c_str(),     // a name nested deeper than the printer's bound
  };
  for (char const* mangled : table) {
    demangled const got = demangle(mangled, 4096);
    EXPECT_EQ(got.status, demangle_status::unknown) << mangled << " gave " << got.text;
    EXPECT_EQ(got.text, mangled);
  }
  // Too long for the buffer as well: cut and marked. So far too deep that
  // a parser without its bound would run off the stack, too.
  std::string const far_too_deep = std::string(1 << 22, 'P') + "i";
  for (std::string const& mangled : {too_deep, far_too_deep}) {
    demangled const got = demangle(mangled.c_str(), 64);
    EXPECT_EQ(got.status, demangle_status::unknown);
    EXPECT_EQ(got.text, deep.substr(0, 60) + cut_mark);
  }
  EXPECT_EQ(demangle(nullptr, 16).text, "");
}

TEST(demangle, prints_a_tree_made_deep_by_substitutions_up_to_its_bound) {
  EXPECT_EQ(demangle(nesting_arguments(3).c_str(), 4096).text,
            "y<x<int>, x<x<int> >, x<x<x<int> > > >");
  EXPECT_EQ(demangle(deepening_arguments(3).c_str(), 4096).text, "x<int*, int**, int***>");
  demangled const deep = demangle(deepening_arguments(40).c_str(), 4096);
  EXPECT_EQ(deep.status, demangle_status::complete);
  EXPECT_EQ(deep.text.substr(deep.text.size() - 44), "int" + std::string(40, '*') + ">");
}

// Substitutions make a tree far larger than its mangling: each argument
// of x holds the one before it twice, so that the last of 18 prints some
// ten million characters.
TEST(demangle, stops_at_the_buffer_when_substitutions_multiply_the_name) {
  // S_ and S0_ are x, S1_ x<int, int>, and each argument after it a new
  // candidate.
  std::string mangled = "1xI1xIiiE";
  for (std::size_t last = 2; last < 19; ++last)
    mangled += "S_I" + substitution(last) + substitution(last) + "E";
  mangled += "E";
  // Each argument of x is x<a, a> of the one before it, a.
  std::string argument = "x<int, int>";
  std::string expected = "x<" + argument;
  while (expected.size() < 256) {
    argument = "x<" + argument + ", " + argument + " >";
    expected += ", " + argument;
  }
  demangled const got = demangle(mangled.c_str(), 256);
  EXPECT_EQ(got.status, demangle_status::cut);
  EXPECT_EQ(got.text.substr(0, 252), expected.substr(0, 252));
}

}  // namespace
