#include "demangle.hpp"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

// The parser builds a small tree of nodes in fixed arrays on the stack, as
// the runtime's demanglers build theirs on the heap, and prints it the way
// they do: a type in two halves, left and right of where a declarator goes
// ("void (*)(int)" is the function's left half, the pointer, and the
// function's right half). Every bound that is reached (nodes, nesting,
// substitutions) makes the name unknown, so that it is shown mangled rather
// than wrongly.

namespace tavik::detail {
namespace {

// The two runtimes' demanglers agree on nearly everything a type name
// holds; where they differ, each runtime's own form is the one to match.
struct dialect {
  char const* nullptr_type;
  // A function's return type before its name in a local name's function.
  bool local_function_return_type;
  // "{lambda(int)#2}" and "{unnamed type#2}", or "'lambda0'(int)" and
  // "'unnamed0'".
  bool braced_closures;
  // "int (x::*) [3]", or "int(x::*) [3]".
  bool space_before_member_array_pointer;
  // A function's "noexcept" before its cv- and ref-qualifiers ("void ()
  // noexcept const &"), or after them ("void () const & noexcept").
  bool noexcept_first;
  // How a list of arguments treats an empty pack. Flat: the pack's
  // elements are the list's, and one that prints nothing takes its comma
  // with it ("x<int, char>"). Nested: a pack is one element; only the
  // commas of empty elements at the end go ("x<, int>", "x<int, , char>",
  // "x<int>").
  bool flat_packs;
  // Whether a function's return type always has a blank after it, or only
  // where no declarator stands between them ("void (*(*)(int))(long)").
  bool blank_after_every_return_type;
  // A chain of references collapsed into one, or pairwise (a mangling no
  // compiler writes, read as each runtime reads it: "OOOOl" is "long&&" or
  // "long&&&&").
  bool collapse_whole_reference_chains;
  // A function's qualifiers right after its parameters, or after the rest
  // of its return type ("void (*() const)()" or "void (*())() const").
  bool qualifiers_before_return_type;
  // What decides the blank of "> >" and the like: the last character in
  // the text, or the last one written even if it was taken back with an
  // empty pack's comma ("x<int, x<int>>" for "x<int, x<int, (empty)>, (empty)>").
  bool last_written_character;
  // Whether an array's bounds follow without a blank wherever the text so
  // far ends with ']' ("a[abi:x][3]"), or only after an outer array's
  // bounds ("a[abi:x] [3]", "int [3][4]").
  bool blank_before_bounds_by_character;
  // "a< <int>" or "a<<int>", for a name (none of C++) that ends with '<'.
  bool blank_between_angle_brackets;
  // "_GLOBAL_.N" and "_GLOBAL_$N" as well as "_GLOBAL__N" begin the name
  // of an anonymous namespace.
  bool anonymous_namespace_dot_or_dollar;
  // Whether an ABI tag or a vendor's type spelled like an anonymous
  // namespace's name reads as one ("a[abi:(anonymous namespace)]"), or as
  // it is ("a[abi:_GLOBAL__N_1]").
  bool anonymous_namespace_in_bare_names;
  // Whether an unnamed type ("Ut_") is a candidate for substitution on its
  // own as soon as it is read, before the name it ends (GCC's runtime
  // adds it twice in "N1aUt_E": as "{unnamed type#1}", then as
  // "a::{unnamed type#1}").
  bool unnamed_type_alone_is_candidate;
  // How a local name's discriminator reads. GCC's runtime: '_' or "__",
  // then any number, none being 0 (after "__", one of two digits or more
  // wants its closing '_'), and nothing after a closure or an unnamed
  // type, which have numbers of their own. LLVM's: '_' and one digit,
  // "__" and digits and '_', or digits that end the name; anything else is
  // no discriminator and stays to be read.
  bool gnu_discriminators;
  // When a template parameter (T_) is looked up. GCC's runtime: as it is
  // printed, so that inside a closure's parameters it is "auto:1" (a
  // generic lambda's, or any other), and a substitution of it stands for
  // the argument of the template printed where it is used. LLVM's: as it
  // is read, with "auto" for a closure's parameter outside any template.
  bool template_params_when_printed;
  // Whether a closure's parameters are printed with what is around the
  // closure still to print (a pointer to it, its qualifiers): GCC's runtime
  // then puts those into the first function or array type among the
  // parameters ("n::{lambda(int (&)(long))#1}" for a reference to
  // "n::{lambda(int (long))#1}"), and drops a parameter's qualifier that
  // the closure has as well, texts this demangler does not make.
  bool closure_parameters_take_modifiers;
  // GCC's runtime reads "I...E" as an argument pack too, as older GCCs
  // mangled one; and takes no template arguments after an unscoped closure
  // or unnamed type (in "x<a::{unnamed type#1}, int>", "IiE" is such a
  // pack), where LLVM's does.
  bool old_packs;
};

// LLVM's libc++abi.
[[maybe_unused]] constexpr dialect llvm_dialect() {
  dialect d{};
  d.nullptr_type = "std::nullptr_t";
  d.local_function_return_type = true;
  d.braced_closures = false;
  d.space_before_member_array_pointer = false;
  d.noexcept_first = false;
  d.flat_packs = true;
  d.blank_after_every_return_type = true;
  d.collapse_whole_reference_chains = true;
  d.qualifiers_before_return_type = false;
  d.last_written_character = false;
  d.blank_before_bounds_by_character = true;
  d.blank_between_angle_brackets = false;
  d.anonymous_namespace_dot_or_dollar = false;
  d.anonymous_namespace_in_bare_names = false;
  d.unnamed_type_alone_is_candidate = false;
  d.gnu_discriminators = false;
  d.template_params_when_printed = false;
  d.closure_parameters_take_modifiers = false;
  d.old_packs = false;
  return d;
}

// GCC's runtime (libstdc++, also with mingw-w64).
[[maybe_unused]] constexpr dialect gnu_dialect() {
  dialect d{};
  d.nullptr_type = "decltype(nullptr)";
  d.local_function_return_type = false;
  d.braced_closures = true;
  d.space_before_member_array_pointer = true;
  d.noexcept_first = true;
  d.flat_packs = false;
  d.blank_after_every_return_type = false;
  d.collapse_whole_reference_chains = false;
  d.qualifiers_before_return_type = true;
  d.last_written_character = true;
  d.blank_before_bounds_by_character = false;
  d.blank_between_angle_brackets = true;
  d.anonymous_namespace_dot_or_dollar = true;
  d.anonymous_namespace_in_bare_names = true;
  d.unnamed_type_alone_is_candidate = true;
  d.gnu_discriminators = true;
  d.template_params_when_printed = true;
  d.closure_parameters_take_modifiers = true;
  d.old_packs = true;
  return d;
}

#if defined(_LIBCPP_VERSION)
constexpr dialect runtime = llvm_dialect();
#else
constexpr dialect runtime = gnu_dialect();
#endif

constexpr std::size_t max_nodes = 256;
constexpr std::size_t max_cells = 256;
constexpr std::size_t max_substitutions = 128;
// How deep the parser recurses, and how deep a tree may be printed (a
// substitution can put a deep tree under a shallow name).
constexpr int max_parse_depth = 48;
constexpr std::uint16_t max_tree_depth = 64;
// A bound on the printing work, against trees that substitutions make far
// larger than their mangled form.
constexpr std::uint32_t max_print_steps = 20000;
// The largest discriminator GCC's runtime reads (its int's).
constexpr std::uint32_t max_discriminator = 2147483647;

using index = std::uint16_t;
constexpr index none = 0xFFFF;

enum class kind : std::uint8_t {
  text,            // text
  std_name,        // "std::" a
  nested,          // a "::" b
  template_args,   // a "<" list ">"
  abi_tag,         // a "[abi:" text "]"
  qualified,       // a, then the qualifiers in flags
  pointer,         // a "*"
  lvalue_ref,      // a "&"
  rvalue_ref,      // a "&&"
  function,        // a (return type) "(" list ")", qualifiers in flags
  array,           // a "[" text "]"
  member_pointer,  // b (member's type) a (class) "::*"
  literal,         // "(" a ")" text, or text and a suffix in flags
  bool_literal,    // "true" or "false" from flags
  pack,            // list, flattened into the enclosing arguments
  local,           // a (function) "::" b
  encoding,        // a (return type or none) b (name) "(" list ")" qualifiers
  closure,         // lambda: its parameters in list, its number in text
  unnamed,         // its number in text
  constructor,     // text (the class's name), destructor in flags
  auto_param,      // a closure's parameter "auto", its number in length
};

// Qualifier bits, for qualified types, functions and a local name's function.
constexpr std::uint8_t q_const = 1;
constexpr std::uint8_t q_volatile = 2;
constexpr std::uint8_t q_restrict = 4;
constexpr std::uint8_t q_lvalue = 8;
constexpr std::uint8_t q_rvalue = 16;
constexpr std::uint8_t q_noexcept = 32;

// A text node's flags: a special substitution that takes no template
// arguments (std::string, the streams).
constexpr std::uint8_t not_a_template = 3;

// The suffixes of integer literals (in flags of a literal node without a
// type node).
constexpr char const* literal_suffixes[] = {"", "u", "l", "ul", "ll", "ull"};

// An encoding's flag for a parameter list, which a function named alone
// (as main is) does not have.
constexpr std::uint8_t has_parameters = 64;

struct node {
  kind k;
  std::uint8_t flags;
  index a;
  index b;
  index first;  // the first cell of its list
  index count;
  std::uint16_t depth;
  char const* text;
  std::uint32_t length;
  // Whether a template parameter's argument is in the tree, whose text
  // GCC's runtime decides where it prints it.
  bool has_param;
};

struct builtin {
  char code;
  char const* name;
};

constexpr builtin builtins[] = {
    {'v', "void"},        {'w', "wchar_t"},
    {'b', "bool"},        {'c', "char"},
    {'a', "signed char"}, {'h', "unsigned char"},
    {'s', "short"},       {'t', "unsigned short"},
    {'i', "int"},         {'j', "unsigned int"},
    {'l', "long"},        {'m', "unsigned long"},
    {'x', "long long"},   {'y', "unsigned long long"},
    {'n', "__int128"},    {'o', "unsigned __int128"},
    {'f', "float"},       {'d', "double"},
    {'e', "long double"}, {'g', "__float128"},
};

// The two-letter builtins that begin with 'D'.
constexpr builtin d_builtins[] = {
    {'d', "decimal64"}, {'e', "decimal128"}, {'f', "decimal32"},
    {'h', "half"},      {'i', "char32_t"},   {'s', "char16_t"},
    {'u', "char8_t"},   {'a', "auto"},       {'c', "decltype(auto)"},
};

struct special_substitution {
  char code;
  char const* name;
};

constexpr special_substitution specials[] = {
    {'a', "std::allocator"}, {'b', "std::basic_string"}, {'s', "std::string"},
    {'i', "std::istream"},   {'o', "std::ostream"},      {'d', "std::iostream"},
};

// Lists (template arguments, parameters) are chains of cells, so that a
// list read while other lists are read inside it stays one list.
struct cell {
  index value;
  index next;
};

struct list_builder {
  index head = none;
  index tail = none;
  index count = 0;
};

class parser {
 public:
  explicit parser(char const* input) : p_(input) {}

  // The tree of a whole type name, or none.
  index parse_whole() {
    index const type = parse_type();
    if (type == none || *p_ != '\0') return none;
    return type;
  }

  node const& at(index i) const { return nodes_[i]; }
  cell const& cell_at(index i) const { return cells_[i]; }

 private:
  char const* p_;
  node nodes_[max_nodes];
  std::size_t node_count_ = 0;
  cell cells_[max_cells];
  std::size_t cell_count_ = 0;
  index subs_[max_substitutions];
  // Where each candidate was read: the template whose parameters it took,
  // whether among a closure's parameters, and which parameter it is.
  index sub_params_[max_substitutions];
  bool sub_in_closure_[max_substitutions];
  std::uint32_t sub_param_[max_substitutions];
  std::size_t sub_count_ = 0;
  // How many closures' parameter lists are being read.
  int closure_parameters_ = 0;
  int depth_ = 0;
  // The template arguments of the function whose encoding is being read,
  // which its T_ parameters name.
  index params_ = none;

  // Keeps the recursion bounded: every parsing function that can recurse
  // holds one.
  struct level {
    explicit level(parser& p) : p_(p) { ++p_.depth_; }
    ~level() { --p_.depth_; }
    bool too_deep() const { return p_.depth_ > max_parse_depth; }
    parser& p_;
  };

  char look(std::size_t ahead = 0) const {
    // Never beyond the NUL: each step stops at it.
    for (std::size_t i = 0; i < ahead; ++i)
      if (p_[i] == '\0') return '\0';
    return p_[ahead];
  }

  bool consume(char c) {
    if (*p_ != c || c == '\0') return false;
    ++p_;
    return true;
  }

  std::uint16_t depth_of(index i) const { return i == none ? 0 : nodes_[i].depth; }

  index make(kind k, index a = none, index b = none, char const* text = nullptr,
             std::uint32_t length = 0, std::uint8_t flags = 0) {
    if (node_count_ == max_nodes) return none;
    std::uint16_t depth = depth_of(a);
    if (depth_of(b) > depth) depth = depth_of(b);
    ++depth;
    if (depth > max_tree_depth) return none;
    node& n = nodes_[node_count_];
    n.k = k;
    n.flags = flags;
    n.a = a;
    n.b = b;
    n.first = 0;
    n.count = 0;
    n.depth = depth;
    n.text = text;
    n.length = length;
    n.has_param = (a != none && nodes_[a].has_param) || (b != none && nodes_[b].has_param);
    return static_cast<index>(node_count_++);
  }

  // A builtin type's name: flags 1 tells it from a class's.
  index make_builtin(char const* text) {
    return make(kind::text, none, none, text, static_cast<std::uint32_t>(std::strlen(text)), 1);
  }

  bool is_builtin(index n, char const* name = nullptr) const {
    node const& t = nodes_[n];
    return t.k == kind::text && t.flags == 1 &&
           (!name || (t.length == std::strlen(name) && std::memcmp(t.text, name, t.length) == 0));
  }

  // Whether a type is a class's (or an enumeration's) name.
  bool is_class(index n) const {
    switch (nodes_[n].k) {
      case kind::text:
        return !is_builtin(n);
      case kind::std_name:
      case kind::nested:
      case kind::template_args:
      case kind::abi_tag:
      case kind::local:
        return true;
      default:
        return false;
    }
  }

  // A name that is no source name of the mangling: an anonymous
  // namespace's, or a special substitution's (flags 2; no class has its
  // constructor named after one).
  index make_fixed_name(char const* text) {
    return make(kind::text, none, none, text, static_cast<std::uint32_t>(std::strlen(text)), 2);
  }

  bool push(list_builder& list, index value) {
    if (value == none || cell_count_ == max_cells) return false;
    index const c = static_cast<index>(cell_count_++);
    cells_[c] = {value, none};
    if (list.tail == none)
      list.head = c;
    else
      cells_[list.tail].next = c;
    list.tail = c;
    ++list.count;
    return true;
  }

  // Gives a node a list; false when a listed node is too deep.
  bool attach(index n, list_builder const& list) {
    if (n == none) return false;
    std::uint16_t depth = nodes_[n].depth;
    for (index c = list.head; c != none; c = cells_[c].next) {
      std::uint16_t const d = static_cast<std::uint16_t>(depth_of(cells_[c].value) + 1);
      if (d > depth) depth = d;
      if (nodes_[cells_[c].value].has_param) nodes_[n].has_param = true;
    }
    if (depth > max_tree_depth) return false;
    nodes_[n].depth = depth;
    nodes_[n].first = list.head;
    nodes_[n].count = list.count;
    return true;
  }

  // A candidate for substitution, and where it was read: `param` is the
  // number (from 1) of the template parameter it is, if it is one.
  bool add_substitution(index n, std::uint32_t param = 0) {
    if (n == none || sub_count_ == max_substitutions) return false;
    subs_[sub_count_] = n;
    sub_params_[sub_count_] = params_;
    sub_in_closure_[sub_count_] = closure_parameters_ > 0;
    sub_param_[sub_count_] = param;
    ++sub_count_;
    return true;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // A decimal number without a sign; false when there is none or it is
  // implausibly long.
  bool parse_number(std::uint32_t& value) {
    if (!is_digit(*p_)) return false;
    value = 0;
    int digits = 0;
    while (is_digit(*p_)) {
      if (++digits > 9) return false;
      value = value * 10 + static_cast<std::uint32_t>(*p_ - '0');
      ++p_;
    }
    return true;
  }

  // <source-name> ::= <positive length number> <identifier>; `bare` for
  // one that names no scope or class (an ABI tag, a vendor's type).
  index parse_source_name(bool bare = false) {
    if (*p_ == '0') return none;
    std::uint32_t length = 0;
    if (!parse_number(length)) return none;
    char const* const text = p_;
    for (std::uint32_t i = 0; i < length; ++i) {
      if (p_[0] == '\0') return none;
      ++p_;
    }
    // GCC names an anonymous namespace "_GLOBAL__N_1"; its runtime also
    // reads '.' and '$' for the second '_', as older targets wrote them.
    if ((!bare || runtime.anonymous_namespace_in_bare_names) && length >= 10 &&
        std::memcmp(text, "_GLOBAL_", 8) == 0 && text[9] == 'N' &&
        (text[8] == '_' ||
         (runtime.anonymous_namespace_dot_or_dollar && (text[8] == '.' || text[8] == '$'))))
      return make_fixed_name("(anonymous namespace)");
    return make(kind::text, none, none, text, length);
  }

  index parse_abi_tags(index name) {
    while (name != none && consume('B')) {
      index const tag = parse_source_name(true);
      if (tag == none) return none;
      name = make(kind::abi_tag, name, none, nodes_[tag].text, nodes_[tag].length);
    }
    return name;
  }

  // The number of a closure or unnamed type: "_" is the first, "<n>_" the
  // n+2nd.
  bool parse_closure_number(char const*& text, std::uint32_t& length) {
    text = p_;
    std::uint32_t value = 0;
    if (is_digit(*p_) && !parse_number(value)) return false;
    length = static_cast<std::uint32_t>(p_ - text);
    return consume('_');
  }

  // <unqualified-name>: a source name, an unnamed type, a closure type, or
  // (in a nested name, after the class) a constructor or destructor; then
  // its ABI tags.
  index parse_unqualified_name(index prefix) {
    level const guard(*this);
    if (guard.too_deep()) return none;
    index name = none;
    if (is_digit(*p_)) {
      name = parse_source_name();
    } else if (look() == 'U' && look(1) == 't') {
      p_ += 2;
      char const* text = nullptr;
      std::uint32_t length = 0;
      if (!parse_closure_number(text, length)) return none;
      name = make(kind::unnamed, none, none, text, length);
      if (runtime.unnamed_type_alone_is_candidate && !add_substitution(name)) return none;
    } else if (look() == 'U' && look(1) == 'l') {
      p_ += 2;
      list_builder parameters;
      ++closure_parameters_;
      bool const read = parse_parameters(parameters);
      --closure_parameters_;
      if (!read || !consume('E')) return none;
      char const* text = nullptr;
      std::uint32_t length = 0;
      if (!parse_closure_number(text, length)) return none;
      name = make(kind::closure, none, none, text, length);
      if (!attach(name, parameters)) return none;
    } else if (prefix != none && (look() == 'C' || look() == 'D')) {
      bool const destructor = look() == 'D';
      char const which = look(1);
      if (destructor ? (which != '0' && which != '1' && which != '2')
                     : (which != '1' && which != '2' && which != '3'))
        return none;
      p_ += 2;
      node const* base = &nodes_[prefix];
      // The class's own name, without its template arguments. (After a
      // class's ABI tags the runtimes name a constructor each its own way.)
      while (base->k == kind::template_args || base->k == kind::nested ||
             base->k == kind::std_name) {
        base = &nodes_[base->k == kind::nested ? base->b : base->a];
      }
      if (base->k != kind::text || base->flags != 0) return none;
      name = make(kind::constructor, none, none, base->text, base->length,
                  destructor ? std::uint8_t{1} : std::uint8_t{0});
    } else {
      return none;
    }
    return parse_abi_tags(name);
  }

  // Parameter types up to (not including) the closing 'E', or a ref-
  // qualifier before it; a lone "v" is no parameter at all.
  bool parse_parameters(list_builder& list) {
    if (look() == 'v' &&
        (look(1) == 'E' || ((look(1) == 'R' || look(1) == 'O') && look(2) == 'E'))) {
      ++p_;
      return true;
    }
    if (look() == 'E') return false;
    while (look() != 'E' && !((look() == 'R' || look() == 'O') && look(1) == 'E')) {
      if (look() == '\0') return false;
      if (consume('z')) {
        // The ellipsis, only ever the last.
        if (look() != 'E' && !((look() == 'R' || look() == 'O') && look(1) == 'E')) return false;
        return push(list, make_builtin("..."));
      }
      index const type = parse_type();
      if (type == none || is_builtin(type, "void")) return false;
      if (!push(list, type)) return false;
    }
    return true;
  }

  // <template-args> ::= I <template-arg>+ E
  index parse_template_args(index name) {
    level const guard(*this);
    if (guard.too_deep() || name == none ||
        (nodes_[name].k == kind::text && nodes_[name].flags == not_a_template) || !consume('I'))
      return none;
    list_builder args;
    while (!consume('E')) {
      if (look() == '\0') return none;
      if (!push(args, parse_template_arg())) return none;
    }
    if (args.count == 0) return none;
    index const n = make(kind::template_args, name);
    return attach(n, args) ? n : none;
  }

  index parse_template_arg() {
    level const guard(*this);
    if (guard.too_deep()) return none;
    if (consume('L')) return parse_literal();
    if (consume('J') || (runtime.old_packs && consume('I'))) {
      list_builder args;
      while (!consume('E')) {
        if (look() == '\0') return none;
        if (!push(args, parse_template_arg())) return none;
      }
      index const n = make(kind::pack);
      return attach(n, args) ? n : none;
    }
    return parse_type();
  }

  // <expr-primary> ::= L <type> <value number> E, for integers, bools and
  // enumerations; after the 'L'.
  index parse_literal() {
    char const* const start = p_;
    char const code = look();
    if (code == 'b') {
      if ((look(1) == '0' || look(1) == '1') && look(2) == 'E') {
        std::uint8_t const value = look(1) == '1' ? 1 : 0;
        p_ += 3;
        return make(kind::bool_literal, none, none, nullptr, 0, value);
      }
      return none;
    }
    static constexpr char const suffixed[] = "ijlmxy";
    char const* const suffix = code != '\0' ? std::strchr(suffixed, code) : nullptr;
    index type = none;
    if (suffix) {
      ++p_;
    } else if (code == 'c' || code == 'a' || code == 'h' || code == 's' || code == 't' ||
               code == 'n' || code == 'o' || code == 'w') {
      type = parse_type();
    } else if (is_digit(code) || code == 'N' || code == 'S') {
      // An enumeration. (After "L", 'Z' begins no local enumeration's name
      // but an external name, as both runtimes read it, which this
      // demangler does not.)
      type = parse_type();
      if (type == none) return none;
    } else {
      return none;
    }
    if (!suffix && type == none) return none;
    char const* const digits = p_;
    consume('n');
    if (!is_digit(*p_)) return none;
    while (is_digit(*p_)) ++p_;
    std::uint32_t const length = static_cast<std::uint32_t>(p_ - digits);
    if (!consume('E')) return none;
    (void)start;
    return make(kind::literal, type, none, digits, length,
                suffix ? static_cast<std::uint8_t>(suffix - suffixed) : std::uint8_t{0});
  }

  // <substitution>, after the 'S': S_ and S<seq-id>_, and the special ones.
  index parse_substitution() {
    for (special_substitution const& s : specials) {
      if (look() == s.code) {
        ++p_;
        index const n = make_fixed_name(s.name);
        // std::string and the streams are classes, not templates.
        if (n != none && s.code != 'a' && s.code != 'b') nodes_[n].flags = not_a_template;
        return n;
      }
    }
    std::uint32_t id = 0;
    if (!consume('_')) {
      int digits = 0;
      while (!consume('_')) {
        char const c = *p_;
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
          digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'Z')
          digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
          return none;
        if (++digits > 4) return none;
        id = id * 36 + digit;
        ++p_;
      }
      ++id;
    }
    if (id >= sub_count_) return none;
    index const n = subs_[id];
    if (runtime.template_params_when_printed && nodes_[n].has_param &&
        (sub_params_[id] != params_ || sub_in_closure_[id] != (closure_parameters_ > 0))) {
      // GCC's runtime prints it as it would print it here: a template
      // parameter alone among a closure's parameters is "auto"; anything
      // else may print otherwise than where it was read.
      if (sub_param_[id] != 0 && closure_parameters_ > 0) return make_auto(sub_param_[id] - 1);
      return none;
    }
    return n;
  }

  // <template-param> ::= T_ | T <number> _, after the 'T': the argument it
  // names, from the function whose encoding is being read.
  index parse_template_param(std::uint32_t& number) {
    std::uint32_t i = 0;
    if (!consume('_')) {
      if (!parse_number(i) || !consume('_')) return none;
      ++i;
    }
    number = i;
    if (closure_parameters_ > 0) {
      if (runtime.template_params_when_printed) return make_auto(i);
      // A generic lambda's parameter, outside any template (and not in a
      // closure inside another's parameters, which LLVM's runtime refuses).
      if (params_ == none) return closure_parameters_ == 1 ? make_auto(i) : none;
    }
    if (params_ == none || i >= nodes_[params_].count) return none;
    index c = nodes_[params_].first;
    for (; i > 0; --i) c = cells_[c].next;
    index argument = cells_[c].value;
    if (nodes_[argument].k == kind::pack) {
      // Outside an expansion a pack stands for its first element in both
      // runtimes; an empty one or a pack in a pack is not read here.
      if (nodes_[argument].count == 0) return none;
      argument = cells_[nodes_[argument].first].value;
      if (nodes_[argument].k == kind::pack) return none;
    }
    if (!runtime.template_params_when_printed) return argument;
    // A copy that prints as the argument does, marked as a parameter's.
    if (node_count_ == max_nodes) return none;
    nodes_[node_count_] = nodes_[argument];
    nodes_[node_count_].has_param = true;
    return static_cast<index>(node_count_++);
  }

  index make_auto(std::uint32_t i) {
    index const n = make(kind::auto_param, none, none, nullptr, i + 1);
    if (n != none) nodes_[n].has_param = true;
    return n;
  }

  // <nested-name> ::= N [<CV-qualifiers>] [<ref-qualifier>] <prefix>
  // <unqualified-name> E, after the 'N'. The qualifiers are allowed only
  // on a function's name, where `qualifiers` takes them.
  index parse_nested_name(std::uint8_t* qualifiers) {
    level const guard(*this);
    if (guard.too_deep()) return none;
    if (qualifiers) {
      *qualifiers = 0;
      if (consume('r')) *qualifiers |= q_restrict;
      if (consume('V')) *qualifiers |= q_volatile;
      if (consume('K')) *qualifiers |= q_const;
      if (consume('R'))
        *qualifiers |= q_lvalue;
      else if (consume('O'))
        *qualifiers |= q_rvalue;
    }
    index so_far = none;
    bool std_prefix = false;
    if (look() == 'S' && look(1) == 't') {
      p_ += 2;
      std_prefix = true;
    }
    bool pushed_last = false;
    while (!consume('E')) {
      if (look() == '\0') return none;
      if (look() == 'I') {
        // Arguments follow a name, never other arguments.
        if (so_far == none || nodes_[so_far].k == kind::template_args) return none;
        so_far = parse_template_args(so_far);
        if (!add_substitution(so_far)) return none;
        pushed_last = true;
        continue;
      }
      if (look() == 'S' && look(1) != 't') {
        if (so_far != none || std_prefix) return none;
        ++p_;
        so_far = parse_substitution();
        if (so_far == none) return none;
        pushed_last = false;
        continue;
      }
      if (look() == 'T') {
        if (so_far != none || std_prefix) return none;
        ++p_;
        std::uint32_t number = 0;
        so_far = parse_template_param(number);
        // A closure's "auto" names no scope.
        if (so_far == none || nodes_[so_far].k == kind::auto_param ||
            !add_substitution(so_far, number + 1))
          return none;
        pushed_last = true;
        continue;
      }
      index const name = parse_unqualified_name(so_far);
      if (name == none) return none;
      // A constructor or destructor ends the name of a function, never
      // a class's.
      if (nodes_[name].k == kind::constructor && (!qualifiers || look() != 'E')) return none;
      if (so_far == none && std_prefix)
        so_far = make(kind::std_name, name);
      else if (so_far == none)
        so_far = name;
      else
        so_far = make(kind::nested, so_far, name);
      if (!add_substitution(so_far)) return none;
      pushed_last = true;
    }
    // The whole name is a candidate only as the type it names, which the
    // caller adds.
    if (so_far == none || !pushed_last) return none;
    --sub_count_;
    return so_far;
  }

  // <local-name> ::= Z <function encoding> E <entity name> [<discriminator>],
  // after the 'Z'.
  index parse_local_name() {
    level const guard(*this);
    if (guard.too_deep()) return none;
    index const function = parse_encoding();
    if (function == none || !consume('E')) return none;
    index const entity = parse_name();
    if (entity == none) return none;
    if (!parse_discriminator(entity)) return none;
    return make(kind::local, function, entity);
  }

  // <discriminator> ::= _ <digit> | __ <number of two digits or more> _,
  // after a local name's entity, read as loosely as each runtime reads it;
  // false where the runtime gives up.
  bool parse_discriminator(index entity) {
    if (!runtime.gnu_discriminators) {
      if (look() == '_' && is_digit(look(1))) {
        p_ += 2;
      } else if (look() == '_' && look(1) == '_') {
        // Digits are no NUL: each read here is within the name.
        std::size_t i = 2;
        while (is_digit(p_[i])) ++i;
        if (p_[i] == '_') p_ += i + 1;
      } else if (is_digit(look())) {
        std::size_t i = 1;
        while (is_digit(p_[i])) ++i;
        if (p_[i] == '\0') p_ += i;
      }
      return true;
    }
    if (nodes_[entity].k == kind::closure || nodes_[entity].k == kind::unnamed) return true;
    if (!consume('_')) return true;
    bool const two = consume('_');
    bool const negative = consume('n');
    std::uint32_t value = 0;
    while (is_digit(*p_)) {
      std::uint32_t const digit = static_cast<std::uint32_t>(*p_ - '0');
      if (value > (max_discriminator - digit) / 10) return false;
      value = value * 10 + digit;
      ++p_;
    }
    if (negative && value != 0) return false;
    return !two || value < 10 || consume('_');
  }

  // Whether a function's name is that of a constructor or destructor,
  // which has no return type even as a template.
  bool names_constructor(index name) const {
    index last = name;
    if (nodes_[last].k == kind::template_args) last = nodes_[last].a;
    if (nodes_[last].k == kind::nested) last = nodes_[last].b;
    while (nodes_[last].k == kind::abi_tag) last = nodes_[last].a;
    return nodes_[last].k == kind::constructor;
  }

  // <encoding> ::= <function name> [<bare-function-type>], up to the 'E' of
  // the local name that holds it.
  index parse_encoding() {
    level const guard(*this);
    if (guard.too_deep()) return none;
    std::uint8_t qualifiers = 0;
    index name = none;
    if (consume('N')) {
      name = parse_nested_name(&qualifiers);
    } else {
      name = parse_name();
    }
    // A function local to a function is a lambda's call operator, whose
    // operator name this demangler does not read.
    if (name == none || nodes_[name].k == kind::local) return none;
    if (look() == 'E') {
      if (qualifiers != 0) return none;
      return make(kind::encoding, none, name);
    }
    index const saved_params = params_;
    bool const is_template = nodes_[name].k == kind::template_args;
    if (is_template) params_ = name;
    index result = none;
    index return_type = none;
    bool ok = true;
    if (is_template && !names_constructor(name)) {
      // A template function's mangling begins with its return type.
      return_type = parse_type();
      ok = return_type != none;
    }
    list_builder parameters;
    if (ok) ok = parse_parameters(parameters);
    if (ok && look() == 'E') {
      result = make(kind::encoding, return_type, name, nullptr, 0,
                    static_cast<std::uint8_t>(qualifiers | has_parameters));
      if (!attach(result, parameters)) result = none;
    }
    params_ = saved_params;
    return result;
  }

  // <name>: nested, local, or unscoped with or without template arguments.
  index parse_name() {
    level const guard(*this);
    if (guard.too_deep()) return none;
    if (consume('N')) return parse_nested_name(nullptr);
    if (consume('Z')) return parse_local_name();
    if (look() == 'S' && look(1) != 't') {
      ++p_;
      index const sub = parse_substitution();
      if (sub == none || look() != 'I') return none;
      return parse_template_args(sub);
    }
    bool const std_prefix = look() == 'S' && look(1) == 't';
    if (std_prefix) p_ += 2;
    bool const templated = !(runtime.old_packs && !std_prefix && look() == 'U');
    index name = parse_unqualified_name(none);
    if (name != none && std_prefix) name = make(kind::std_name, name);
    if (name != none && templated && look() == 'I') {
      if (!add_substitution(name)) return none;
      name = parse_template_args(name);
    }
    return name;
  }

  // Whether a function type follows, after its cv-qualifiers.
  bool starts_function_type() const {
    return look() == 'F' || (look() == 'D' && look(1) == 'o' && look(2) == 'F');
  }

  // <function-type> ::= [<CV-qualifiers>] [Do] F [Y] <return type>
  // <parameter types> [<ref-qualifier>] E, after the cv-qualifiers, which
  // `flags` holds.
  index parse_function_type(std::uint8_t flags) {
    if (look() == 'D') {
      p_ += 2;
      flags |= q_noexcept;
    }
    if (!consume('F')) return none;
    consume('Y');
    index const return_type = parse_type();
    // No function returns a function or an array: a name that says so is
    // none that C++ gives, and the runtimes print it each its own way.
    if (return_type == none || is_function_or_array(return_type)) return none;
    list_builder parameters;
    if (!parse_parameters(parameters)) return none;
    if (consume('R'))
      flags |= q_lvalue;
    else if (consume('O'))
      flags |= q_rvalue;
    if (!consume('E')) return none;
    index const n = make(kind::function, return_type, none, nullptr, 0, flags);
    return attach(n, parameters) ? n : none;
  }

  // <array-type> ::= A [<dimension number>] _ <element type>, after the 'A'.
  index parse_array_type() {
    char const* const digits = p_;
    if (*p_ == '0' && is_digit(look(1))) return none;
    while (is_digit(*p_)) ++p_;
    std::uint32_t const length = static_cast<std::uint32_t>(p_ - digits);
    if (!consume('_')) return none;
    index const element = parse_type();
    if (element == none || nodes_[element].k == kind::function) return none;
    return make(kind::array, element, none, digits, length);
  }

  bool is_function_or_array(index n) const {
    while (nodes_[n].k == kind::qualified) n = nodes_[n].a;
    return nodes_[n].k == kind::function || nodes_[n].k == kind::array;
  }

  index parse_builtin(builtin const* table, std::size_t count, char code) {
    for (std::size_t i = 0; i < count; ++i)
      if (table[i].code == code) return make_builtin(table[i].name);
    return none;
  }

  index parse_type() {
    level const guard(*this);
    if (guard.too_deep()) return none;
    index result = none;
    char const c = look();
    switch (c) {
      case 'r':
      case 'V':
      case 'K': {
        std::uint8_t q = 0;
        if (consume('r')) q |= q_restrict;
        if (consume('V')) q |= q_volatile;
        if (consume('K')) q |= q_const;
        // A function's qualifiers belong to the function, which is then a
        // candidate for substitution only with them, as in both runtimes'
        // demanglers.
        if (starts_function_type()) {
          result = parse_function_type(q);
          break;
        }
        index const child = parse_type();
        // The qualifiers of a type come together, once each: a qualified
        // type qualified again is no mangling a compiler writes.
        // So are an array's: they go with its elements. A function that a
        // substitution names takes no qualifiers either (the runtimes print
        // each its own broken text for it).
        if (child == none || nodes_[child].k == kind::qualified || nodes_[child].k == kind::array ||
            nodes_[child].k == kind::function)
          return none;
        result = make(kind::qualified, child, none, nullptr, 0, q);
        break;
      }
      case 'P':
      case 'R':
      case 'O': {
        ++p_;
        index const child = parse_type();
        // A function with qualifiers is only ever a member's type, never
        // pointed or referred to.
        if (child == none ||
            (nodes_[child].k == kind::function && (nodes_[child].flags & ~q_noexcept) != 0))
          return none;
        // Nor is there a reference to void.
        if (c != 'P' && is_builtin(child, "void")) return none;
        result = make(c == 'P'   ? kind::pointer
                      : c == 'R' ? kind::lvalue_ref
                                 : kind::rvalue_ref,
                      child);
        break;
      }
      case 'F':
        result = parse_function_type(0);
        break;
      case 'A':
        ++p_;
        result = parse_array_type();
        break;
      case 'M': {
        ++p_;
        index const cls = parse_type();
        if (cls == none || !is_class(cls)) return none;
        index const member = parse_type();
        // A member is no reference, and not void.
        if (member == none || nodes_[member].k == kind::lvalue_ref ||
            nodes_[member].k == kind::rvalue_ref || is_builtin(member, "void"))
          return none;
        result = make(kind::member_pointer, cls, member);
        break;
      }
      case 'T': {
        ++p_;
        std::uint32_t number = 0;
        result = parse_template_param(number);
        if (!add_substitution(result, number + 1)) return none;
        return result;
      }
      case 'S':
        if (look(1) != 't') {
          ++p_;
          index const sub = parse_substitution();
          if (sub == none) return none;
          if (look() != 'I') return sub;  // already a candidate, or special
          result = parse_template_args(sub);
          break;
        }
        result = parse_name();
        break;
      case 'D': {
        char const d = look(1);
        if (starts_function_type()) {
          result = parse_function_type(0);
          break;
        }
        if (d == 'n') {
          p_ += 2;
          return make_builtin(runtime.nullptr_type);
        }
        if (d == '\0') return none;
        index const b = parse_builtin(d_builtins, sizeof d_builtins / sizeof d_builtins[0], d);
        if (b != none) p_ += 2;
        return b;
      }
      case 'u':
        // A vendor's own type is a candidate for substitution, as in both
        // runtimes' demanglers.
        ++p_;
        result = parse_source_name(true);
        break;
      case 'N':
      case 'Z':
        result = parse_name();
        break;
      default:
        if (is_digit(c)) {
          result = parse_name();
          break;
        }
        if (c == '\0') return none;
        {
          index const b = parse_builtin(builtins, sizeof builtins / sizeof builtins[0], c);
          if (b != none) ++p_;
          return b;
        }
    }
    if (!add_substitution(result)) return none;
    return result;
  }
};

class printer {
 public:
  printer(parser const& tree, char* out, std::size_t capacity)
      : tree_(tree), out_(out), capacity_(capacity) {}

  bool full() const { return full_; }
  // Past the bound on work, or at a text it does not make.
  bool gave_up() const { return gave_up_ || steps_ > max_print_steps; }
  std::size_t length() const { return length_; }

  void print(index n) {
    left(n);
    right(n);
  }

 private:
  parser const& tree_;
  char* out_;
  std::size_t capacity_;
  std::size_t length_ = 0;
  bool full_ = false;
  std::uint32_t steps_ = 0;
  char last_written_ = '\0';
  // Commas owed before the next character.
  std::uint32_t held_commas_ = 0;
  // Characters written so far, into the buffer or past it.
  std::size_t written_ = 0;
  // The bounds about to be printed are an inner array's, right after the
  // outer one's.
  bool inner_bounds_ = false;

  bool stop() { return full_ || gave_up_ || ++steps_ > max_print_steps; }

  // How many pointers, references, qualifiers, arrays and functions are
  // around what is being printed (GCC's runtime keeps them to print after
  // it, as modifiers), since the last list that its runtime prints apart
  // (template arguments, a function's parameters, a local name's
  // function); and the qualifiers among them since the last of the others.
  std::uint32_t around_ = 0;
  std::uint8_t around_qualifiers_ = 0;
  bool gave_up_ = false;

  struct around {
    around(printer& p, std::uint8_t qualifiers = 0)
        : p_(p), saved_qualifiers_(p.around_qualifiers_) {
      ++p_.around_;
      p_.around_qualifiers_ =
          qualifiers != 0 ? static_cast<std::uint8_t>(saved_qualifiers_ | qualifiers) : 0;
    }
    ~around() {
      --p_.around_;
      p_.around_qualifiers_ = saved_qualifiers_;
    }
    printer& p_;
    std::uint8_t saved_qualifiers_;
  };
  struct apart {
    explicit apart(printer& p, bool when = true)
        : p_(p), saved_(p.around_), saved_qualifiers_(p.around_qualifiers_) {
      if (!when) return;
      p_.around_ = 0;
      p_.around_qualifiers_ = 0;
    }
    ~apart() {
      p_.around_ = saved_;
      p_.around_qualifiers_ = saved_qualifiers_;
    }
    printer& p_;
    std::uint32_t saved_;
    std::uint8_t saved_qualifiers_;
  };

  // Whether what is around a closure changes how GCC's runtime prints n,
  // one of its parameters: n holds a function's or an array's type, or one
  // of the qualifiers `q`, outside the lists printed apart (true too when
  // that is past the bound on work).
  bool takes_modifiers(index n, std::uint8_t q) {
    if (++steps_ > max_print_steps) return true;
    node const& t = at(n);
    switch (t.k) {
      case kind::function:
      case kind::array:
        return true;
      case kind::qualified:
        return (t.flags & q) != 0 || takes_modifiers(t.a, q);
      case kind::pointer:
      case kind::lvalue_ref:
      case kind::rvalue_ref:
      case kind::std_name:
      case kind::abi_tag:
      case kind::template_args:
        return takes_modifiers(t.a, q);
      case kind::nested:
      case kind::member_pointer:
        return takes_modifiers(t.a, q) || takes_modifiers(t.b, q);
      case kind::local:
        return takes_modifiers(t.a, q) || takes_modifiers(t.b, q);
      case kind::encoding:
        if (takes_modifiers(t.b, q)) return true;
        if ((t.flags & has_parameters) == 0) return false;
        [[fallthrough]];
      case kind::closure:
      case kind::pack:
        for (index c = t.first, i = 0; i < t.count; ++i, c = tree_.cell_at(c).next)
          if (takes_modifiers(tree_.cell_at(c).value, q)) return true;
        return false;
      default:
        return false;
    }
  }

  void put(char const* text, std::size_t n) {
    if (full_ || n == 0) return;
    for (; held_commas_ > 0; --held_commas_) raw(", ", 2);
    raw(text, n);
  }

  void raw(char const* text, std::size_t n) {
    if (full_) return;
    written_ += n;
    if (n > capacity_ - length_) {
      std::memcpy(out_ + length_, text, capacity_ - length_);
      length_ = capacity_;
      full_ = true;
      return;
    }
    std::memcpy(out_ + length_, text, n);
    length_ += n;
    if (n > 0) last_written_ = text[n - 1];
  }
  void put(char const* text) { put(text, std::strlen(text)); }
  char last() const {
    if (runtime.last_written_character) return last_written_;
    return length_ > 0 ? out_[length_ - 1] : '\0';
  }

  node const& at(index n) const { return tree_.at(n); }

  // Whether a type's printing has a right half, and whether that is an
  // array's or a function's (which a pointer to it puts in parentheses).
  // A qualified array is still one (its qualifiers print before the
  // bounds).
  bool has_array(index n) const {
    while (at(n).k == kind::qualified) n = at(n).a;
    return at(n).k == kind::array;
  }
  bool has_function(index n) const {
    while (at(n).k == kind::qualified) n = at(n).a;
    return at(n).k == kind::function;
  }
  bool has_right(index n) const {
    node const& t = at(n);
    switch (t.k) {
      case kind::array:
      case kind::function:
        return true;
      case kind::pointer:
      case kind::lvalue_ref:
      case kind::rvalue_ref:
      case kind::qualified:
        return has_right(t.a);
      case kind::member_pointer:
        return has_right(t.b);
      default:
        return false;
    }
  }

  // A reference to a reference is one reference, an lvalue one unless both
  // are rvalue references: gives what it refers to, and its kind in `k`.
  index collapse(index n, kind& k) const {
    index pointee = at(n).a;
    if (k == kind::pointer) return pointee;
    while (at(pointee).k == kind::lvalue_ref || at(pointee).k == kind::rvalue_ref) {
      if (at(pointee).k == kind::lvalue_ref) k = kind::lvalue_ref;
      pointee = at(pointee).a;
      if (!runtime.collapse_whole_reference_chains) break;
    }
    return pointee;
  }

  void qualifiers(std::uint8_t q) {
    if (q & q_const) put(" const");
    if (q & q_volatile) put(" volatile");
    if (q & q_restrict) put(" restrict");
  }

  void ref_qualifier(std::uint8_t q) {
    if (q & q_lvalue) put(" &");
    if (q & q_rvalue) put(" &&");
  }

  void function_qualifiers(std::uint8_t q) {
    if (runtime.noexcept_first && (q & q_noexcept)) put(" noexcept");
    qualifiers(q);
    ref_qualifier(q);
    if (!runtime.noexcept_first && (q & q_noexcept)) put(" noexcept");
  }

  // Prints the listed nodes separated by ", ", as the dialect treats packs.
  void elements(node const& n, bool& first) {
    if (runtime.flat_packs)
      flat_elements(n, first);
    else
      nested_elements(n);
  }

  // The commas between elements are held back until something follows
  // them, so that a comma taken back with an empty element never fills
  // the buffer (a cut where the whole text fits).
  void nested_elements(node const& n) {
    std::uint32_t const held_before = held_commas_;
    std::size_t const written_before = written_;
    for (index c = n.first, i = 0; i < n.count && !full_; ++i, c = tree_.cell_at(c).next) {
      if (i > 0) ++held_commas_;
      print(tree_.cell_at(c).value);
    }
    // Those held before the list began were written with its first
    // character, if it wrote one.
    drop_held_commas(written_ == written_before ? held_before : 0);
  }

  void flat_elements(node const& n, bool& first) {
    for (index c = n.first, i = 0; i < n.count && !full_; ++i, c = tree_.cell_at(c).next) {
      index const e = tree_.cell_at(c).value;
      if (at(e).k == kind::pack) {
        flat_elements(at(e), first);
        continue;
      }
      std::uint32_t const held_before = held_commas_;
      std::size_t const written_before = written_;
      if (!first) ++held_commas_;
      print(e);
      if (written_ == written_before) {
        drop_held_commas(held_before);
        continue;
      }
      first = false;
    }
  }

  // Commas that nothing followed: GCC's runtime takes them back after
  // writing them, so its last character written is the comma's blank.
  void drop_held_commas(std::uint32_t keep) {
    if (held_commas_ <= keep) return;
    last_written_ = ' ';
    held_commas_ = keep;
  }

  void parameters(node const& n) {
    apart const guard(*this);
    put("(");
    bool first = true;
    elements(n, first);
    put(")");
  }

  void number_of(node const& t) {
    // "_" is the first, "<n>_" the n+2nd.
    std::uint32_t value = 1;
    if (t.length > 0) {
      value = 0;
      for (std::uint32_t i = 0; i < t.length; ++i)
        value = value * 10 + static_cast<std::uint32_t>(t.text[i] - '0');
      value += 2;
    }
    put_number(value);
  }

  void put_number(std::uint32_t value) {
    char digits[12];
    std::size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    char reversed[12];
    for (std::size_t i = 0; i < n; ++i) reversed[i] = digits[n - 1 - i];
    put(reversed, n);
  }

  void left(index n) {
    if (stop()) return;
    node const& t = at(n);
    switch (t.k) {
      case kind::text:
        put(t.text, t.length);
        break;
      case kind::std_name:
        put("std::");
        print(t.a);
        break;
      case kind::nested:
        print(t.a);
        put("::");
        print(t.b);
        break;
      case kind::template_args: {
        print(t.a);
        // A name ending with '<' is no C++ name; GCC's runtime keeps the
        // two apart.
        if (runtime.blank_between_angle_brackets && last() == '<') put(" ");
        put("<");
        bool first = true;
        {
          apart const guard(*this);
          elements(t, first);
        }
        put(last() == '>' ? " >" : ">");
        break;
      }
      case kind::abi_tag:
        print(t.a);
        put("[abi:");
        put(t.text, t.length);
        put("]");
        break;
      case kind::qualified: {
        {
          around const guard(*this, t.flags);
          left(t.a);
        }
        qualifiers(t.flags);
        break;
      }
      case kind::pointer:
      case kind::lvalue_ref:
      case kind::rvalue_ref: {
        kind k = t.k;
        index const pointee = collapse(n, k);
        {
          around const guard(*this);
          left(pointee);
        }
        if (has_array(pointee)) put(" ");
        if (has_function(pointee) && !runtime.blank_after_every_return_type && last() != '(' &&
            last() != '*' && last() != ' ')
          put(" ");
        if (has_array(pointee) || has_function(pointee)) put("(");
        put(k == kind::pointer ? "*" : k == kind::lvalue_ref ? "&" : "&&");
        break;
      }
      case kind::function: {
        {
          around const guard(*this);
          left(t.a);
        }
        if (runtime.blank_after_every_return_type || !has_right(t.a)) put(" ");
        break;
      }
      case kind::array: {
        around const guard(*this);
        left(t.a);
        break;
      }
      case kind::member_pointer: {
        around const guard(*this);
        left(t.b);
        // A function's left half ends with its own blank.
        if (has_function(t.b)) {
          if (!runtime.blank_after_every_return_type && last() != ' ') put(" ");
          put("(");
        } else if (has_array(t.b)) {
          put(runtime.space_before_member_array_pointer ? " (" : "(");
        } else if (runtime.blank_after_every_return_type || last() != '(') {
          // GCC's runtime writes no blank after a parenthesis.
          put(" ");
        }
        print(t.a);
        put("::*");
        break;
      }
      case kind::literal:
        if (t.a != none) {
          put("(");
          print(t.a);
          put(")");
        }
        if (t.text[0] == 'n') {
          put("-");
          put(t.text + 1, t.length - 1);
        } else {
          put(t.text, t.length);
        }
        if (t.a == none) put(literal_suffixes[t.flags]);
        break;
      case kind::bool_literal:
        put(t.flags ? "true" : "false");
        break;
      case kind::pack: {
        bool first = true;
        elements(t, first);
        break;
      }
      case kind::local:
        print(t.a);
        put("::");
        print(t.b);
        break;
      case kind::encoding: {
        // A local name's function is printed apart, but not a name alone.
        apart const guard(*this, (t.flags & has_parameters) != 0);
        if (t.a != none && runtime.local_function_return_type) {
          left(t.a);
          if (!has_right(t.a)) put(" ");
        }
        print(t.b);
        if (t.flags & has_parameters) {
          parameters(t);
          if (t.a != none && runtime.local_function_return_type) right(t.a);
          qualifiers(t.flags);
          ref_qualifier(t.flags);
        }
        break;
      }
      case kind::closure:
        if (runtime.closure_parameters_take_modifiers && around_ > 0) {
          for (index c = t.first, i = 0; i < t.count; ++i, c = tree_.cell_at(c).next) {
            if (takes_modifiers(tree_.cell_at(c).value, around_qualifiers_)) {
              gave_up_ = true;
              return;
            }
          }
        }
        if (runtime.braced_closures) {
          put("{lambda");
          parameters(t);
          put("#");
          number_of(t);
          put("}");
        } else {
          put("'lambda");
          put(t.text, t.length);
          put("'");
          parameters(t);
        }
        break;
      case kind::unnamed:
        if (runtime.braced_closures) {
          put("{unnamed type#");
          number_of(t);
          put("}");
        } else {
          put("'unnamed");
          put(t.text, t.length);
          put("'");
        }
        break;
      case kind::constructor:
        if (t.flags) put("~");
        put(t.text, t.length);
        break;
      case kind::auto_param:
        if (runtime.template_params_when_printed) {
          put("auto:");
          put_number(t.length);
        } else {
          put("auto");
        }
        break;
    }
  }

  void right(index n) {
    if (stop()) return;
    node const& t = at(n);
    switch (t.k) {
      case kind::qualified:
        right(t.a);
        break;
      case kind::pointer:
      case kind::lvalue_ref:
      case kind::rvalue_ref: {
        kind k = t.k;
        index const pointee = collapse(n, k);
        if (has_array(pointee) || has_function(pointee)) put(")");
        right(pointee);
        break;
      }
      case kind::function:
        parameters(t);
        if (runtime.qualifiers_before_return_type) {
          function_qualifiers(t.flags);
          right(t.a);
        } else {
          right(t.a);
          function_qualifiers(t.flags);
        }
        break;
      case kind::array: {
        bool const blank =
            runtime.blank_before_bounds_by_character ? last() != ']' : !inner_bounds_;
        inner_bounds_ = false;
        if (blank) put(" ");
        put("[");
        put(t.text, t.length);
        put("]");
        inner_bounds_ = has_array(t.a);
        right(t.a);
        break;
      }
      case kind::member_pointer:
        if (has_array(t.b) || has_function(t.b)) put(")");
        right(t.b);
        break;
      default:
        break;
    }
  }
};

// Copies `text` into the buffer as far as it goes.
demangle_result finish(char* out, std::size_t size, std::size_t length, bool cut,
                       demangle_status status) {
  constexpr std::size_t mark = sizeof cut_mark - 1;
  if (cut) {
    std::size_t const at = size - 1 >= mark ? size - 1 - mark : 0;
    std::size_t const n = size - 1 - at;
    std::memcpy(out + at, cut_mark, n);
    length = at + n;
    if (status == demangle_status::complete) status = demangle_status::cut;
  }
  out[length] = '\0';
  return {status, length};
}

demangle_result show_mangled(char const* mangled, char* out, std::size_t size) {
  std::size_t length = 0;
  while (mangled[length] != '\0' && length < size - 1) {
    out[length] = mangled[length];
    ++length;
  }
  return finish(out, size, length, mangled[length] != '\0', demangle_status::unknown);
}

}  // namespace

demangle_result demangle_type(char const* mangled, char* out, std::size_t size,
                              demangle_space& space) noexcept {
  static_assert(sizeof(parser) <= sizeof space.bytes && alignof(parser) <= alignof(demangle_space),
                "the parser fits the space");
  static_assert(std::is_trivially_destructible<parser>::value, "nothing to end in the space");
  if (size == 0) return {demangle_status::unknown, 0};
  if (!mangled) return finish(out, size, 0, false, demangle_status::unknown);
  parser& tree = *new (space.bytes) parser(mangled);
  index const root = tree.parse_whole();
  if (root == none) return show_mangled(mangled, out, size);
  printer print(tree, out, size - 1);
  print.print(root);
  if (print.gave_up()) return show_mangled(mangled, out, size);
  return finish(out, size, print.length(), print.full(), demangle_status::complete);
}

demangle_result demangle_type(char const* mangled, char* out, std::size_t size) noexcept {
  demangle_space space;
  return demangle_type(mangled, out, size, space);
}

}  // namespace tavik::detail
