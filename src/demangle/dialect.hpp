// Where the two runtimes' demanglers spell a compiler's real type names
// apart. Each runtime's spelling is kept only there; for manglings that no
// compiler writes the demangler has one spelling of its own, or shows the
// name mangled (demangle.cpp says which). The build picks one dialect
// source, the one of the C++ runtime it links.
#ifndef TAVIK_SRC_DEMANGLE_DIALECT_HPP
#define TAVIK_SRC_DEMANGLE_DIALECT_HPP

namespace tavik::detail {

struct demangle_dialect {
  // "decltype(nullptr)" or "std::nullptr_t".
  char const* nullptr_type;
  // A local name's function with its return type, where it has one (a
  // template's): "void f<int>(int)::local", or "f<int>(int)::local".
  bool return_type_of_local_function;
  // "{lambda(int)#2}" and "{unnamed type#2}", or "'lambda0'(int)" and
  // "'unnamed0'".
  bool braced_closures;
  // "int (x::*) [3]", or "int(x::*) [3]".
  bool blank_before_member_array_pointer;
  // A function's "noexcept" before its cv- and ref-qualifiers ("void ()
  // noexcept const &"), or after them ("void () const & noexcept").
  bool noexcept_first;
  // Whether a function's return type always has a blank after it, or only
  // where no declarator stands between them: "void (* (*)(int))(long)" or
  // "void (*(*)(int))(long)".
  bool blank_after_every_return_type;
  // A function's qualifiers right after its parameters, or after the rest
  // of its return type: "void (*() const)()" or "void (* ())() const".
  bool qualifiers_before_return_type;
  // Whether an array's bounds follow without a blank wherever the text so
  // far ends with ']' ("a[abi:x][3]"), or only after an outer array's
  // bounds ("a[abi:x] [3]"; both "int [3][4]").
  bool blank_before_bounds_by_character;
  // How a list of template arguments holds a pack. Flat: its elements are
  // the list's, and an empty one takes no comma ("f<int>" for "f<{}, int>",
  // "x<x<int> >"). Nested (GCC's): a pack is one element, and only the
  // commas of empty elements at the end go ("f<, int>"), which still count
  // as written for the blank of "> >" ("x<x<int>>" for "x<x<int, {}>, {}>").
  bool nested_packs;
  // Whether an unnamed type ("Ut_") is a candidate for substitution on its
  // own as soon as it is read, before the name it ends (GCC's runtime adds
  // it twice in "N1aUt_E": as "{unnamed type#1}", then as "a::{unnamed
  // type#1}").
  bool unnamed_type_alone_is_candidate;
  // When a template parameter (T_) is looked up. GCC's runtime: as it is
  // printed, so that among a closure's parameters it is "auto:1" (a
  // generic lambda's, or any other), and a substitution of it stands for
  // the argument of the template printed where it is used. LLVM's: as it
  // is read, with "auto" for a closure's parameter outside any template.
  bool template_params_when_printed;
  // Whether GCC's runtime prints a closure's parameters together with what
  // is around the closure (a pointer to it, its qualifiers), which puts
  // those into the first function or array type among the parameters
  // ("n::{lambda(int (**)(long))#1}*") and drops a parameter's qualifier
  // that the closure has as well: texts this demangler does not make, so
  // that such a name is shown mangled.
  bool closure_parameters_take_modifiers;
};

// The dialect this build writes: the linked runtime's.
extern demangle_dialect const runtime_dialect;

}  // namespace tavik::detail

#endif
