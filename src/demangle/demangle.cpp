#include "demangle.hpp"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <type_traits>

#include "dialect.hpp"

// The parser builds a small tree of nodes in fixed arrays, as the runtimes'
// demanglers build theirs on the heap, and prints it the way they do: a
// type in two halves, left and right of where a declarator goes ("void
// (*)(int)" is the function's left half, the pointer, and the function's
// right half). Every bound that is reached (nodes, nesting, substitutions,
// printing work) makes the name unknown, so that it is shown mangled
// rather than wrongly.
//
// What it reads is what compilers write in type names. Where the two
// runtimes spell such a name apart, the build's dialect (dialect.hpp)
// says how; for manglings that no compiler writes it has one spelling of
// its own, which may be neither runtime's:
// - a chain of references collapses whole ("OOOOl" is "long&&");
// - a local name's discriminator is "_" and one digit or "__", digits and
//   "_"; anything else after the name is not read, and the name is unknown;
// - only a source name (not an ABI tag or a vendor's type) that begins
//   with "_GLOBAL__N" is an anonymous namespace's;
// - "I...E" is template arguments, never a pack (as older GCCs wrote one),
//   and a closure or an unnamed type may have them;
// - a name is printed as it is, even one (none of C++) that ends with '<'.

namespace tavik::detail {
namespace {

demangle_dialect const& runtime = runtime_dialect;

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

using index = std::uint16_t;
constexpr index none = 0xFFFF;

// Characters of the mangled name, printed as they are.
struct span {
  char const* begin;
  std::uint32_t size;
};

// A list of nodes (template arguments, parameters): its cells are chained,
// so that a list read while other lists are read inside it stays one list.
struct list {
  index first_cell;
  index count;
};

struct qualifiers {
  bool is_const;
  bool is_volatile;
  bool is_restrict;
  // A member function's ref-qualifier, "&" or "&&".
  bool lvalue_this;
  bool rvalue_this;
  bool is_noexcept;

  bool any_cv() const { return is_const || is_volatile || is_restrict; }
  bool shares_cv(qualifiers const& other) const {
    return (is_const && other.is_const) || (is_volatile && other.is_volatile) ||
           (is_restrict && other.is_restrict);
  }
  qualifiers cv_with(qualifiers const& other) const {
    qualifiers q{};
    q.is_const = is_const || other.is_const;
    q.is_volatile = is_volatile || other.is_volatile;
    q.is_restrict = is_restrict || other.is_restrict;
    return q;
  }
};

enum class kind : std::uint8_t {
  name,
  std_name,
  nested,
  template_args,
  abi_tag,
  qualified,
  pointer,
  lvalue_ref,
  rvalue_ref,
  function,
  array,
  member_pointer,
  int_literal,
  bool_literal,
  pack,
  local,
  encoding,
  closure,
  unnamed,
  constructor,
  auto_param,
};

enum class name_role : std::uint8_t {
  // A source name of the mangling: a class's, a namespace's.
  source,
  // A builtin type's ("int"; "..." for a variadic function's last).
  builtin,
  // A name that is no source name: an anonymous namespace's, or a special
  // substitution's template (no class has its constructor named after one).
  fixed,
  // A special substitution's class (std::string, the streams), which takes
  // no template arguments.
  fixed_class,
};

// What each kind of node holds.
// (Each with its spans first, for the nodes' size.)
struct name_node {
  span text;
  name_role role;
};
struct std_name_node {
  index name;  // printed after "std::"
};
struct nested_node {
  index scope;
  index name;
};
struct template_args_node {
  index name;
  list args;
};
struct abi_tag_node {
  span tag;
  index name;
};
struct qualified_node {
  index type;
  qualifiers cv;
};
struct indirection_node {  // a pointer or a reference
  index target;
};
struct function_node {
  index return_type;
  list parameters;
  qualifiers quals;
};
struct array_node {
  span bound;  // empty: an array of unknown bound
  index element;
};
struct member_pointer_node {
  index class_type;
  index member_type;
};
struct int_literal_node {
  span digits;
  index type;  // none: its type is told by the suffix
  bool negative;
  std::uint8_t suffix;  // into literal_suffixes
};
struct bool_literal_node {
  bool value;
};
struct pack_node {
  list elements;
};
struct local_node {
  index function;  // an encoding
  index entity;
};
struct encoding_node {
  index return_type;  // none but for a template's
  index name;
  // A function named alone (as main is) has no parameter list.
  bool has_parameters;
  list parameters;
  qualifiers quals;
};
struct closure_node {
  span number;  // "" is the first, "<n>" the n+2nd
  list parameters;
};
struct unnamed_node {
  span number;
};
struct constructor_node {
  span class_name;
  bool destructor;
};
struct auto_param_node {
  std::uint32_t number;  // from 1
};

struct node {
  kind what;
  std::uint16_t depth;
  // Whether a template parameter's argument is in the tree, whose text
  // GCC's runtime decides where it prints it.
  bool holds_template_param;
  union {
    name_node name;
    std_name_node std_name;
    nested_node nested;
    template_args_node template_args;
    abi_tag_node abi_tag;
    qualified_node qualified;
    indirection_node indirection;
    function_node function;
    array_node array;
    member_pointer_node member_pointer;
    int_literal_node int_literal;
    bool_literal_node bool_literal;
    pack_node pack;
    local_node local;
    encoding_node encoding;
    closure_node closure;
    unnamed_node unnamed;
    constructor_node constructor;
    auto_param_node auto_param;
  };
};

// The suffixes of integer literals whose type is told by their code.
constexpr char const literal_codes[] = "ijlmxy";
constexpr char const* literal_suffixes[] = {"", "u", "l", "ul", "ll", "ull"};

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
  name_role role;
};

constexpr special_substitution specials[] = {
    {'a', "std::allocator", name_role::fixed},     {'b', "std::basic_string", name_role::fixed},
    {'s', "std::string", name_role::fixed_class},  {'i', "std::istream", name_role::fixed_class},
    {'o', "std::ostream", name_role::fixed_class}, {'d', "std::iostream", name_role::fixed_class},
};

struct cell {
  index value;
  index next;
};

struct list_builder {
  index head = none;
  index tail = none;
  index count = 0;
};

// A candidate for substitution, and where it was read.
struct candidate {
  index value;
  // The template arguments that T_ named there.
  index template_args;
  // The number (from 1) of the template parameter it is, if it is one.
  std::uint16_t template_param;
  bool among_closure_parameters;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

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
  candidate candidates_[max_substitutions];
  std::size_t candidate_count_ = 0;
  // How many closures' parameter lists are being read.
  int closure_parameters_ = 0;
  int depth_ = 0;
  // The template arguments of the function whose encoding is being read,
  // which its T_ parameters name.
  index template_args_ = none;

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
  bool holds_template_param(index i) const { return i != none && nodes_[i].holds_template_param; }

  // A new node of kind `what` that holds `value` in its `field`, made of
  // `parts` (none where a part is missing).
  template <typename payload>
  index add(kind what, payload node::*field, payload const& value,
            std::initializer_list<index> parts = {}) {
    if (node_count_ == max_nodes) return none;
    std::uint16_t depth = 0;
    bool holds = false;
    for (index part : parts) {
      if (depth_of(part) > depth) depth = depth_of(part);
      holds = holds || holds_template_param(part);
    }
    ++depth;
    if (depth > max_tree_depth) return none;
    node& n = nodes_[node_count_];
    std::memset(&n, 0, sizeof n);
    n.what = what;
    n.depth = depth;
    n.holds_template_param = holds;
    n.*field = value;
    return static_cast<index>(node_count_++);
  }

  index add_name(span text, name_role role) { return add(kind::name, &node::name, {text, role}); }
  index add_name(char const* text, name_role role) {
    return add_name({text, static_cast<std::uint32_t>(std::strlen(text))}, role);
  }

  // A pointer to `target`, or a reference.
  index add_indirection(kind what, index target) {
    return add(what, &node::indirection, {target}, {target});
  }

  bool is_builtin(index n, char const* name = nullptr) const {
    node const& t = nodes_[n];
    return t.what == kind::name && t.name.role == name_role::builtin &&
           (!name || (t.name.text.size == std::strlen(name) &&
                      std::memcmp(t.name.text.begin, name, t.name.text.size) == 0));
  }

  // Whether a type is a class's (or an enumeration's) name.
  bool is_class(index n) const {
    switch (nodes_[n].what) {
      case kind::name:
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

  bool push(list_builder& builder, index value) {
    if (value == none || cell_count_ == max_cells) return false;
    index const c = static_cast<index>(cell_count_++);
    cells_[c] = {value, none};
    if (builder.tail == none)
      builder.head = c;
    else
      cells_[builder.tail].next = c;
    builder.tail = c;
    ++builder.count;
    return true;
  }

  // Gives node n the list in `where` (one of its own fields); false when a
  // listed node is too deep.
  bool attach(index n, list_builder const& builder, list& where) {
    std::uint16_t depth = nodes_[n].depth;
    for (index c = builder.head; c != none; c = cells_[c].next) {
      std::uint16_t const d = static_cast<std::uint16_t>(depth_of(cells_[c].value) + 1);
      if (d > depth) depth = d;
      if (holds_template_param(cells_[c].value)) nodes_[n].holds_template_param = true;
    }
    if (depth > max_tree_depth) return false;
    nodes_[n].depth = depth;
    where = {builder.head, builder.count};
    return true;
  }

  // `template_param` is the number (from 1) of the template parameter that
  // n is, if it is one.
  bool add_candidate(index n, std::uint32_t template_param = 0) {
    if (n == none || candidate_count_ == max_substitutions) return false;
    candidates_[candidate_count_++] = {
        n, template_args_, static_cast<std::uint16_t>(template_param), closure_parameters_ > 0};
    return true;
  }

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

  // Digits, as many as there are.
  span parse_digits() {
    char const* const begin = p_;
    while (is_digit(*p_)) ++p_;
    return {begin, static_cast<std::uint32_t>(p_ - begin)};
  }

  // <source-name> ::= <positive length number> <identifier>; `bare` for
  // one that names no scope or class (an ABI tag, a vendor's type).
  index parse_source_name(bool bare = false) {
    if (*p_ == '0') return none;
    std::uint32_t size = 0;
    if (!parse_number(size)) return none;
    char const* const text = p_;
    for (std::uint32_t i = 0; i < size; ++i) {
      if (p_[0] == '\0') return none;
      ++p_;
    }
    // GCC and clang name an anonymous namespace "_GLOBAL__N_1".
    if (!bare && size >= 10 && std::memcmp(text, "_GLOBAL__N", 10) == 0)
      return add_name("(anonymous namespace)", name_role::fixed);
    return add_name({text, size}, name_role::source);
  }

  index parse_abi_tags(index name) {
    while (name != none && consume('B')) {
      index const tag = parse_source_name(true);
      if (tag == none) return none;
      name = add(kind::abi_tag, &node::abi_tag, {nodes_[tag].name.text, name}, {name});
    }
    return name;
  }

  // The number of a closure or unnamed type: "_" is the first, "<n>_" the
  // n+2nd.
  bool parse_closure_number(span& number) {
    char const* const begin = p_;
    std::uint32_t value = 0;
    if (is_digit(*p_) && !parse_number(value)) return false;
    number = {begin, static_cast<std::uint32_t>(p_ - begin)};
    return consume('_');
  }

  // The name of the class whose constructor or destructor follows `prefix`,
  // without its template arguments; none for a name no constructor has.
  node const* constructed_class(index prefix) const {
    node const* base = &nodes_[prefix];
    // (After a class's ABI tags the runtimes name a constructor each its own
    // way.)
    for (;;) {
      if (base->what == kind::template_args)
        base = &nodes_[base->template_args.name];
      else if (base->what == kind::nested)
        base = &nodes_[base->nested.name];
      else if (base->what == kind::std_name)
        base = &nodes_[base->std_name.name];
      else
        break;
    }
    if (base->what != kind::name || base->name.role != name_role::source) return nullptr;
    return base;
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
      span number{};
      if (!parse_closure_number(number)) return none;
      name = add(kind::unnamed, &node::unnamed, {number});
      if (name == none) return none;
      if (runtime.unnamed_type_alone_is_candidate && !add_candidate(name)) return none;
    } else if (look() == 'U' && look(1) == 'l') {
      p_ += 2;
      list_builder parameters;
      ++closure_parameters_;
      bool const read = parse_parameters(parameters);
      --closure_parameters_;
      if (!read || !consume('E')) return none;
      span number{};
      if (!parse_closure_number(number)) return none;
      name = add(kind::closure, &node::closure, {number, {}});
      if (name == none || !attach(name, parameters, nodes_[name].closure.parameters)) return none;
    } else if (prefix != none && (look() == 'C' || look() == 'D')) {
      bool const destructor = look() == 'D';
      // GCC writes "C4" and "D4", its unified constructor and destructor,
      // in the names of their local classes.
      char const which = look(1);
      if (destructor ? (which != '0' && which != '1' && which != '2' && which != '4')
                     : (which != '1' && which != '2' && which != '3' && which != '4'))
        return none;
      p_ += 2;
      node const* const base = constructed_class(prefix);
      if (!base) return none;
      name = add(kind::constructor, &node::constructor, {base->name.text, destructor});
    } else {
      return none;
    }
    return parse_abi_tags(name);
  }

  bool at_parameters_end() const {
    return look() == 'E' || ((look() == 'R' || look() == 'O') && look(1) == 'E');
  }

  // Parameter types up to (not including) the closing 'E', or a ref-
  // qualifier before it; a lone "v" is no parameter at all.
  bool parse_parameters(list_builder& parameters) {
    if (look() == 'v') {
      ++p_;
      if (at_parameters_end()) return true;
      --p_;
    }
    if (look() == 'E') return false;
    while (!at_parameters_end()) {
      if (look() == '\0') return false;
      if (consume('z')) {
        // The ellipsis, only ever the last.
        if (!at_parameters_end()) return false;
        return push(parameters, add_name("...", name_role::builtin));
      }
      index const type = parse_type();
      if (type == none || is_builtin(type, "void")) return false;
      if (!push(parameters, type)) return false;
    }
    return true;
  }

  // <template-args> ::= I <template-arg>+ E
  index parse_template_args(index name) {
    level const guard(*this);
    if (guard.too_deep() || name == none ||
        (nodes_[name].what == kind::name && nodes_[name].name.role == name_role::fixed_class) ||
        !consume('I'))
      return none;
    list_builder args;
    while (!consume('E')) {
      if (look() == '\0') return none;
      if (!push(args, parse_template_arg())) return none;
    }
    if (args.count == 0) return none;
    index const n = add(kind::template_args, &node::template_args, {name, {}}, {name});
    return n != none && attach(n, args, nodes_[n].template_args.args) ? n : none;
  }

  index parse_template_arg() {
    level const guard(*this);
    if (guard.too_deep()) return none;
    if (consume('L')) return parse_literal();
    if (consume('J')) {
      list_builder elements;
      while (!consume('E')) {
        if (look() == '\0') return none;
        if (!push(elements, parse_template_arg())) return none;
      }
      index const n = add(kind::pack, &node::pack, {});
      return n != none && attach(n, elements, nodes_[n].pack.elements) ? n : none;
    }
    return parse_type();
  }

  // <expr-primary> ::= L <type> <value number> E, for integers, bools and
  // enumerations; after the 'L'.
  index parse_literal() {
    char const code = look();
    if (code == 'b') {
      if ((look(1) == '0' || look(1) == '1') && look(2) == 'E') {
        bool const value = look(1) == '1';
        p_ += 3;
        return add(kind::bool_literal, &node::bool_literal, {value});
      }
      return none;
    }
    char const* const suffix = code != '\0' ? std::strchr(literal_codes, code) : nullptr;
    index type = none;
    if (suffix) {
      ++p_;
    } else if (code == 'c' || code == 'a' || code == 'h' || code == 's' || code == 't' ||
               code == 'n' || code == 'o' || code == 'w' || is_digit(code) || code == 'N' ||
               code == 'S') {
      // A character type's, a short's, an __int128's, or an enumeration's.
      // (After "L", 'Z' begins no local enumeration's name but an external
      // name, as both runtimes read it, which this demangler does not.)
      type = parse_type();
      if (type == none) return none;
    } else {
      return none;
    }
    bool const negative = consume('n');
    span const digits = parse_digits();
    if (digits.size == 0 || !consume('E')) return none;
    auto const suffix_index = static_cast<std::uint8_t>(suffix ? suffix - literal_codes : 0);
    return add(kind::int_literal, &node::int_literal, {digits, type, negative, suffix_index},
               {type});
  }

  // <substitution>, after the 'S': S_ and S<seq-id>_, and the special ones.
  index parse_substitution() {
    for (special_substitution const& s : specials) {
      if (consume(s.code)) return add_name(s.name, s.role);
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
    if (id >= candidate_count_) return none;
    candidate const& c = candidates_[id];
    if (runtime.template_params_when_printed && holds_template_param(c.value) &&
        (c.template_args != template_args_ ||
         c.among_closure_parameters != (closure_parameters_ > 0))) {
      // GCC's runtime prints it as it would print it here: a template
      // parameter alone among a closure's parameters is "auto"; anything
      // else may print otherwise than where it was read.
      if (c.template_param != 0 && closure_parameters_ > 0) return add_auto(c.template_param);
      return none;
    }
    return c.value;
  }

  // <template-param> ::= T_ | T <number> _, after the 'T': the argument it
  // names, from the function whose encoding is being read. `number` is
  // its number from 1.
  index parse_template_param(std::uint32_t& number) {
    std::uint32_t i = 0;
    if (!consume('_')) {
      // No template has more parameters than a list holds.
      if (!parse_number(i) || !consume('_') || i >= max_cells) return none;
      ++i;
    }
    number = i + 1;
    if (closure_parameters_ > 0) {
      if (runtime.template_params_when_printed) return add_auto(number);
      // A generic lambda's parameter, outside any template (and not in a
      // closure inside another's parameters, which LLVM's runtime refuses).
      if (template_args_ == none) return closure_parameters_ == 1 ? add_auto(number) : none;
    }
    if (template_args_ == none) return none;
    list const& args = nodes_[template_args_].template_args.args;
    if (i >= args.count) return none;
    index c = args.first_cell;
    for (; i > 0; --i) c = cells_[c].next;
    index argument = cells_[c].value;
    if (nodes_[argument].what == kind::pack) {
      // Outside an expansion a pack stands for its first element in both
      // runtimes; an empty one or a pack in a pack is not read here.
      list const& elements = nodes_[argument].pack.elements;
      if (elements.count == 0) return none;
      argument = cells_[elements.first_cell].value;
      if (nodes_[argument].what == kind::pack) return none;
    }
    if (!runtime.template_params_when_printed) return argument;
    // A copy that prints as the argument does, marked as a parameter's.
    if (node_count_ == max_nodes) return none;
    nodes_[node_count_] = nodes_[argument];
    nodes_[node_count_].holds_template_param = true;
    return static_cast<index>(node_count_++);
  }

  index add_auto(std::uint32_t number) {
    index const n = add(kind::auto_param, &node::auto_param, {number});
    if (n != none) nodes_[n].holds_template_param = true;
    return n;
  }

  // <nested-name> ::= N [<CV-qualifiers>] [<ref-qualifier>] <prefix>
  // <unqualified-name> E, after the 'N'. The qualifiers are allowed only
  // on a function's name, where `quals` takes them.
  index parse_nested_name(qualifiers* quals) {
    level const guard(*this);
    if (guard.too_deep()) return none;
    if (quals) {
      *quals = {};
      quals->is_restrict = consume('r');
      quals->is_volatile = consume('V');
      quals->is_const = consume('K');
      quals->lvalue_this = consume('R');
      quals->rvalue_this = !quals->lvalue_this && consume('O');
    }
    index so_far = none;
    bool std_prefix = false;
    if (look() == 'S' && look(1) == 't') {
      p_ += 2;
      std_prefix = true;
    }
    bool added_last = false;
    while (!consume('E')) {
      if (look() == '\0') return none;
      if (look() == 'I') {
        // Arguments follow a name, never other arguments.
        if (so_far == none || nodes_[so_far].what == kind::template_args) return none;
        so_far = parse_template_args(so_far);
        if (!add_candidate(so_far)) return none;
        added_last = true;
        continue;
      }
      if (look() == 'S' && look(1) != 't') {
        if (so_far != none || std_prefix) return none;
        ++p_;
        so_far = parse_substitution();
        if (so_far == none) return none;
        added_last = false;
        continue;
      }
      if (look() == 'T') {
        if (so_far != none || std_prefix) return none;
        ++p_;
        std::uint32_t number = 0;
        so_far = parse_template_param(number);
        // A closure's "auto" names no scope.
        if (so_far == none || nodes_[so_far].what == kind::auto_param ||
            !add_candidate(so_far, number))
          return none;
        added_last = true;
        continue;
      }
      index const name = parse_unqualified_name(so_far);
      if (name == none) return none;
      // A constructor or destructor ends the name of a function, never
      // a class's.
      if (nodes_[name].what == kind::constructor && (!quals || look() != 'E')) return none;
      if (so_far == none && std_prefix) {
        so_far = add(kind::std_name, &node::std_name, {name}, {name});
      } else if (so_far == none) {
        so_far = name;
      } else {
        index const scope = so_far;
        so_far = add(kind::nested, &node::nested, {scope, name}, {scope, name});
      }
      if (!add_candidate(so_far)) return none;
      added_last = true;
    }
    // The whole name is a candidate only as the type it names, which the
    // caller adds.
    if (so_far == none || !added_last) return none;
    --candidate_count_;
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
    parse_discriminator();
    return add(kind::local, &node::local, {function, entity}, {function, entity});
  }

  // <discriminator> ::= _ <digit> | __ <number> _, which prints nothing.
  void parse_discriminator() {
    if (look() == '_' && is_digit(look(1))) {
      p_ += 2;
    } else if (look() == '_' && look(1) == '_' && is_digit(look(2))) {
      // Digits are no NUL: each read here is within the name.
      std::size_t i = 2;
      while (is_digit(p_[i])) ++i;
      if (p_[i] == '_') p_ += i + 1;
    }
  }

  // Whether a function's name is that of a constructor or destructor,
  // which has no return type even as a template.
  bool names_constructor(index name) const {
    index last = name;
    if (nodes_[last].what == kind::template_args) last = nodes_[last].template_args.name;
    if (nodes_[last].what == kind::nested) last = nodes_[last].nested.name;
    while (nodes_[last].what == kind::abi_tag) last = nodes_[last].abi_tag.name;
    return nodes_[last].what == kind::constructor;
  }

  // <encoding> ::= <function name> [<bare-function-type>], up to the 'E' of
  // the local name that holds it.
  index parse_encoding() {
    level const guard(*this);
    if (guard.too_deep()) return none;
    qualifiers quals{};
    index name = none;
    if (consume('N'))
      name = parse_nested_name(&quals);
    else
      name = parse_name();
    // A function local to a function is a lambda's call operator, whose
    // operator name this demangler does not read.
    if (name == none || nodes_[name].what == kind::local) return none;
    if (look() == 'E') {
      if (quals.any_cv() || quals.lvalue_this || quals.rvalue_this) return none;
      return add(kind::encoding, &node::encoding, {none, name, false, {}, {}}, {name});
    }
    index const outer_args = template_args_;
    bool const is_template = nodes_[name].what == kind::template_args;
    if (is_template) template_args_ = name;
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
      result = add(kind::encoding, &node::encoding, {return_type, name, true, {}, quals},
                   {return_type, name});
      if (result != none && !attach(result, parameters, nodes_[result].encoding.parameters))
        result = none;
    }
    template_args_ = outer_args;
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
    index name = parse_unqualified_name(none);
    if (name != none && std_prefix) {
      index const inner = name;
      name = add(kind::std_name, &node::std_name, {inner}, {inner});
    }
    if (name != none && look() == 'I') {
      if (!add_candidate(name)) return none;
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
  // `quals` holds.
  index parse_function_type(qualifiers quals) {
    if (look() == 'D') {
      p_ += 2;
      quals.is_noexcept = true;
    }
    if (!consume('F')) return none;
    consume('Y');
    index const return_type = parse_type();
    // No function returns a function or an array: a name that says so is
    // none that C++ gives, and the runtimes print it each its own way.
    if (return_type == none || is_function_or_array(return_type)) return none;
    list_builder parameters;
    if (!parse_parameters(parameters)) return none;
    quals.lvalue_this = consume('R');
    quals.rvalue_this = !quals.lvalue_this && consume('O');
    if (!consume('E')) return none;
    index const n = add(kind::function, &node::function, {return_type, {}, quals}, {return_type});
    return n != none && attach(n, parameters, nodes_[n].function.parameters) ? n : none;
  }

  // <array-type> ::= A [<dimension number>] _ <element type>, after the 'A'.
  index parse_array_type() {
    if (*p_ == '0' && is_digit(look(1))) return none;
    span const bound = parse_digits();
    if (!consume('_')) return none;
    index const element = parse_type();
    if (element == none || nodes_[element].what == kind::function) return none;
    return add(kind::array, &node::array, {bound, element}, {element});
  }

  bool is_function_or_array(index n) const {
    while (nodes_[n].what == kind::qualified) n = nodes_[n].qualified.type;
    return nodes_[n].what == kind::function || nodes_[n].what == kind::array;
  }

  template <std::size_t count>
  index parse_builtin(builtin const (&table)[count], char code) {
    for (builtin const& b : table)
      if (b.code == code) return add_name(b.name, name_role::builtin);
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
        qualifiers cv{};
        cv.is_restrict = consume('r');
        cv.is_volatile = consume('V');
        cv.is_const = consume('K');
        // A function's qualifiers belong to the function, which is then a
        // candidate for substitution only with them, as in both runtimes'
        // demanglers.
        if (starts_function_type()) {
          result = parse_function_type(cv);
          break;
        }
        index const type = parse_type();
        // The qualifiers of a type come together, once each: a qualified
        // type qualified again is no mangling a compiler writes.
        // So are an array's: they go with its elements. A function that a
        // substitution names takes no qualifiers either (the runtimes print
        // each its own broken text for it).
        if (type == none || nodes_[type].what == kind::qualified ||
            nodes_[type].what == kind::array || nodes_[type].what == kind::function)
          return none;
        result = add(kind::qualified, &node::qualified, {type, cv}, {type});
        break;
      }
      case 'P':
      case 'R':
      case 'O': {
        ++p_;
        index const target = parse_type();
        if (target == none) return none;
        // A function with qualifiers is only ever a member's type, never
        // pointed or referred to.
        if (nodes_[target].what == kind::function) {
          qualifiers const& q = nodes_[target].function.quals;
          if (q.any_cv() || q.lvalue_this || q.rvalue_this) return none;
        }
        // Nor is there a reference to void.
        if (c != 'P' && is_builtin(target, "void")) return none;
        result = add_indirection(c == 'P'   ? kind::pointer
                                 : c == 'R' ? kind::lvalue_ref
                                            : kind::rvalue_ref,
                                 target);
        break;
      }
      case 'F':
        result = parse_function_type({});
        break;
      case 'A':
        ++p_;
        result = parse_array_type();
        break;
      case 'M': {
        ++p_;
        index const class_type = parse_type();
        if (class_type == none || !is_class(class_type)) return none;
        index const member_type = parse_type();
        // A member is no reference, and not void.
        if (member_type == none || nodes_[member_type].what == kind::lvalue_ref ||
            nodes_[member_type].what == kind::rvalue_ref || is_builtin(member_type, "void"))
          return none;
        result = add(kind::member_pointer, &node::member_pointer, {class_type, member_type},
                     {class_type, member_type});
        break;
      }
      case 'T': {
        ++p_;
        std::uint32_t number = 0;
        result = parse_template_param(number);
        if (!add_candidate(result, number)) return none;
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
          result = parse_function_type({});
          break;
        }
        if (d == 'n') {
          p_ += 2;
          return add_name(runtime.nullptr_type, name_role::builtin);
        }
        if (d == '\0') return none;
        index const b = parse_builtin(d_builtins, d);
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
          index const b = parse_builtin(builtins, c);
          if (b != none) ++p_;
          return b;
        }
    }
    if (!add_candidate(result)) return none;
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
  bool gave_up_ = false;
  // Nested packs: commas owed before the next character, the characters
  // written so far (into the buffer or past it), and the last of them,
  // which may be the blank of a comma taken back.
  std::uint32_t owed_commas_ = 0;
  std::size_t written_ = 0;
  char last_written_ = '\0';
  // The bounds about to be printed are an inner array's, right after the
  // outer one's.
  bool inner_bounds_ = false;

  // GCC's runtime: how many pointers, references, qualifiers, arrays and
  // functions are around what is being printed, since the last list that
  // it prints apart (template arguments, a function's parameters, a local
  // name's function); and the cv-qualifiers among them since the last of
  // the others.
  std::uint32_t around_ = 0;
  qualifiers around_cv_{};

  bool stop() { return full_ || gave_up_ || ++steps_ > max_print_steps; }

  struct around {
    explicit around(printer& p, qualifiers const* cv = nullptr) : p_(p), saved_cv_(p.around_cv_) {
      ++p_.around_;
      p_.around_cv_ = cv ? saved_cv_.cv_with(*cv) : qualifiers{};
    }
    ~around() {
      --p_.around_;
      p_.around_cv_ = saved_cv_;
    }
    printer& p_;
    qualifiers saved_cv_;
  };
  struct apart {
    explicit apart(printer& p, bool when = true)
        : p_(p), saved_(p.around_), saved_cv_(p.around_cv_) {
      if (!when) return;
      p_.around_ = 0;
      p_.around_cv_ = {};
    }
    ~apart() {
      p_.around_ = saved_;
      p_.around_cv_ = saved_cv_;
    }
    printer& p_;
    std::uint32_t saved_;
    qualifiers saved_cv_;
  };

  node const& at(index n) const { return tree_.at(n); }

  template <typename visit>
  bool any_of(list const& l, visit&& check) {
    index c = l.first_cell;
    for (index i = 0; i < l.count; ++i, c = tree_.cell_at(c).next)
      if (check(tree_.cell_at(c).value)) return true;
    return false;
  }

  // Whether what is around a closure changes how GCC's runtime prints n,
  // one of its parameters: n holds a function's or an array's type, or one
  // of the qualifiers `cv`, outside the lists printed apart (true too when
  // that is past the bound on work).
  bool takes_modifiers(index n, qualifiers const& cv) {
    if (++steps_ > max_print_steps) return true;
    auto const in = [&](index part) { return takes_modifiers(part, cv); };
    node const& t = at(n);
    switch (t.what) {
      case kind::function:
      case kind::array:
        return true;
      case kind::qualified:
        return t.qualified.cv.shares_cv(cv) || in(t.qualified.type);
      case kind::pointer:
      case kind::lvalue_ref:
      case kind::rvalue_ref:
        return in(t.indirection.target);
      case kind::std_name:
        return in(t.std_name.name);
      case kind::abi_tag:
        return in(t.abi_tag.name);
      case kind::template_args:
        return in(t.template_args.name);
      case kind::nested:
        return in(t.nested.scope) || in(t.nested.name);
      case kind::member_pointer:
        return in(t.member_pointer.class_type) || in(t.member_pointer.member_type);
      case kind::local:
        return in(t.local.function) || in(t.local.entity);
      case kind::encoding:
        return in(t.encoding.name) ||
               (t.encoding.has_parameters && any_of(t.encoding.parameters, in));
      case kind::closure:
        return any_of(t.closure.parameters, in);
      case kind::pack:
        return any_of(t.pack.elements, in);
      default:
        return false;
    }
  }

  void put(char const* text, std::size_t n) {
    if (full_ || n == 0) return;
    for (; owed_commas_ > 0; --owed_commas_) raw(", ", 2);
    raw(text, n);
  }
  void put(char const* text) { put(text, std::strlen(text)); }
  void put(span text) { put(text.begin, text.size); }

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

  // What decides the blank of "> >" and the like.
  char last() const {
    if (runtime.nested_packs) return last_written_;
    return length_ > 0 ? out_[length_ - 1] : '\0';
  }

  // Whether a type's printing has a right half, and whether that is an
  // array's or a function's (which a pointer to it puts in parentheses).
  // A qualified array is still one (its qualifiers print before the
  // bounds).
  index unqualified(index n) const {
    while (at(n).what == kind::qualified) n = at(n).qualified.type;
    return n;
  }
  bool has_array(index n) const { return at(unqualified(n)).what == kind::array; }
  bool has_function(index n) const { return at(unqualified(n)).what == kind::function; }
  bool has_right(index n) const {
    node const& t = at(n);
    switch (t.what) {
      case kind::array:
      case kind::function:
        return true;
      case kind::pointer:
      case kind::lvalue_ref:
      case kind::rvalue_ref:
        return has_right(t.indirection.target);
      case kind::qualified:
        return has_right(t.qualified.type);
      case kind::member_pointer:
        return has_right(t.member_pointer.member_type);
      default:
        return false;
    }
  }

  // A reference to a reference is one reference, an lvalue one unless all
  // are rvalue references: gives what it refers to, and its kind in `k`.
  index collapse(index n, kind& k) const {
    index target = at(n).indirection.target;
    if (k == kind::pointer) return target;
    while (at(target).what == kind::lvalue_ref || at(target).what == kind::rvalue_ref) {
      if (at(target).what == kind::lvalue_ref) k = kind::lvalue_ref;
      target = at(target).indirection.target;
    }
    return target;
  }

  void cv_qualifiers(qualifiers const& q) {
    if (q.is_const) put(" const");
    if (q.is_volatile) put(" volatile");
    if (q.is_restrict) put(" restrict");
  }

  void ref_qualifier(qualifiers const& q) {
    if (q.lvalue_this) put(" &");
    if (q.rvalue_this) put(" &&");
  }

  void function_qualifiers(qualifiers const& q) {
    if (runtime.noexcept_first && q.is_noexcept) put(" noexcept");
    cv_qualifiers(q);
    ref_qualifier(q);
    if (!runtime.noexcept_first && q.is_noexcept) put(" noexcept");
  }

  // Prints the listed nodes separated by ", ", as the dialect treats packs.
  void elements(list const& l, bool& first) {
    if (runtime.nested_packs)
      nested_elements(l);
    else
      flat_elements(l, first);
  }

  // The commas between elements are owed until something follows them,
  // so that a comma taken back with an empty element never fills the
  // buffer (a cut where the whole text fits).
  void nested_elements(list const& l) {
    std::uint32_t const owed_before = owed_commas_;
    std::size_t const written_before = written_;
    index c = l.first_cell;
    for (index i = 0; i < l.count && !full_; ++i, c = tree_.cell_at(c).next) {
      if (i > 0) ++owed_commas_;
      print(tree_.cell_at(c).value);
    }
    // Those owed before the list began were written with its first
    // character, if it wrote one.
    drop_owed_commas(written_ == written_before ? owed_before : 0);
  }

  void flat_elements(list const& l, bool& first) {
    index c = l.first_cell;
    for (index i = 0; i < l.count && !full_; ++i, c = tree_.cell_at(c).next) {
      index const e = tree_.cell_at(c).value;
      if (at(e).what == kind::pack) {
        flat_elements(at(e).pack.elements, first);
        continue;
      }
      std::uint32_t const owed_before = owed_commas_;
      std::size_t const written_before = written_;
      if (!first) ++owed_commas_;
      print(e);
      if (written_ == written_before) {
        drop_owed_commas(owed_before);
        continue;
      }
      first = false;
    }
  }

  // Commas that nothing followed: GCC's runtime takes them back after
  // writing them, so its last character written is the comma's blank.
  void drop_owed_commas(std::uint32_t keep) {
    if (owed_commas_ <= keep) return;
    last_written_ = ' ';
    owed_commas_ = keep;
  }

  void parameters(list const& l) {
    apart const guard(*this);
    put("(");
    bool first = true;
    elements(l, first);
    put(")");
  }

  // A closure's or an unnamed type's number: "" is the first, "<n>" the
  // n+2nd.
  void number_of(span number) {
    std::uint32_t value = 1;
    if (number.size > 0) {
      value = 0;
      for (std::uint32_t i = 0; i < number.size; ++i)
        value = value * 10 + static_cast<std::uint32_t>(number.begin[i] - '0');
      value += 2;
    }
    put_number(value);
  }

  void put_number(std::uint32_t value) {
    char digits[12];
    std::size_t n = sizeof digits;
    do {
      digits[--n] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    put(digits + n, sizeof digits - n);
  }

  // The left half of a pointer's or a reference's printing.
  void left_of_indirection(index n) {
    kind k = at(n).what;
    index const target = collapse(n, k);
    {
      around const guard(*this);
      left(target);
    }
    if (has_array(target)) put(" ");
    if (has_function(target) && !runtime.blank_after_every_return_type && last() != '(' &&
        last() != '*' && last() != ' ')
      put(" ");
    if (has_array(target) || has_function(target)) put("(");
    put(k == kind::pointer ? "*" : k == kind::lvalue_ref ? "&" : "&&");
  }

  void left_of_member_pointer(member_pointer_node const& m) {
    around const guard(*this);
    left(m.member_type);
    // A function's left half ends with its own blank.
    if (has_function(m.member_type)) {
      if (!runtime.blank_after_every_return_type && last() != ' ') put(" ");
      put("(");
    } else if (has_array(m.member_type)) {
      put(runtime.blank_before_member_array_pointer ? " (" : "(");
    } else if (runtime.blank_after_every_return_type || last() != '(') {
      // GCC's runtime writes no blank after a parenthesis.
      put(" ");
    }
    print(m.class_type);
    put("::*");
  }

  void left_of_encoding(encoding_node const& e) {
    // A local name's function is printed apart, but not a name alone.
    apart const guard(*this, e.has_parameters);
    bool const return_type = e.return_type != none && runtime.return_type_of_local_function;
    if (return_type) {
      left(e.return_type);
      if (!has_right(e.return_type)) put(" ");
    }
    print(e.name);
    if (!e.has_parameters) return;
    parameters(e.parameters);
    if (return_type) right(e.return_type);
    cv_qualifiers(e.quals);
    ref_qualifier(e.quals);
  }

  void closure(closure_node const& c) {
    if (runtime.closure_parameters_take_modifiers && around_ > 0 &&
        any_of(c.parameters, [&](index p) { return takes_modifiers(p, around_cv_); })) {
      gave_up_ = true;
      return;
    }
    if (runtime.braced_closures) {
      put("{lambda");
      parameters(c.parameters);
      put("#");
      number_of(c.number);
      put("}");
    } else {
      put("'lambda");
      put(c.number);
      put("'");
      parameters(c.parameters);
    }
  }

  void left(index n) {
    if (stop()) return;
    node const& t = at(n);
    switch (t.what) {
      case kind::name:
        put(t.name.text);
        break;
      case kind::std_name:
        put("std::");
        print(t.std_name.name);
        break;
      case kind::nested:
        print(t.nested.scope);
        put("::");
        print(t.nested.name);
        break;
      case kind::template_args: {
        print(t.template_args.name);
        put("<");
        bool first = true;
        {
          apart const guard(*this);
          elements(t.template_args.args, first);
        }
        put(last() == '>' ? " >" : ">");
        break;
      }
      case kind::abi_tag:
        print(t.abi_tag.name);
        put("[abi:");
        put(t.abi_tag.tag);
        put("]");
        break;
      case kind::qualified: {
        {
          around const guard(*this, &t.qualified.cv);
          left(t.qualified.type);
        }
        cv_qualifiers(t.qualified.cv);
        break;
      }
      case kind::pointer:
      case kind::lvalue_ref:
      case kind::rvalue_ref:
        left_of_indirection(n);
        break;
      case kind::function: {
        {
          around const guard(*this);
          left(t.function.return_type);
        }
        if (runtime.blank_after_every_return_type || !has_right(t.function.return_type)) put(" ");
        break;
      }
      case kind::array: {
        around const guard(*this);
        left(t.array.element);
        break;
      }
      case kind::member_pointer:
        left_of_member_pointer(t.member_pointer);
        break;
      case kind::int_literal: {
        int_literal_node const& l = t.int_literal;
        if (l.type != none) {
          put("(");
          print(l.type);
          put(")");
        }
        if (l.negative) put("-");
        put(l.digits);
        if (l.type == none) put(literal_suffixes[l.suffix]);
        break;
      }
      case kind::bool_literal:
        put(t.bool_literal.value ? "true" : "false");
        break;
      case kind::pack: {
        bool first = true;
        elements(t.pack.elements, first);
        break;
      }
      case kind::local:
        print(t.local.function);
        put("::");
        print(t.local.entity);
        break;
      case kind::encoding:
        left_of_encoding(t.encoding);
        break;
      case kind::closure:
        closure(t.closure);
        break;
      case kind::unnamed:
        if (runtime.braced_closures) {
          put("{unnamed type#");
          number_of(t.unnamed.number);
          put("}");
        } else {
          put("'unnamed");
          put(t.unnamed.number);
          put("'");
        }
        break;
      case kind::constructor:
        if (t.constructor.destructor) put("~");
        put(t.constructor.class_name);
        break;
      case kind::auto_param:
        if (runtime.template_params_when_printed) {
          put("auto:");
          put_number(t.auto_param.number);
        } else {
          put("auto");
        }
        break;
    }
  }

  void right(index n) {
    if (stop()) return;
    node const& t = at(n);
    switch (t.what) {
      case kind::qualified:
        right(t.qualified.type);
        break;
      case kind::pointer:
      case kind::lvalue_ref:
      case kind::rvalue_ref: {
        kind k = t.what;
        index const target = collapse(n, k);
        if (has_array(target) || has_function(target)) put(")");
        right(target);
        break;
      }
      case kind::function:
        parameters(t.function.parameters);
        if (runtime.qualifiers_before_return_type) {
          function_qualifiers(t.function.quals);
          right(t.function.return_type);
        } else {
          right(t.function.return_type);
          function_qualifiers(t.function.quals);
        }
        break;
      case kind::array: {
        bool const blank =
            runtime.blank_before_bounds_by_character ? last() != ']' : !inner_bounds_;
        inner_bounds_ = false;
        if (blank) put(" ");
        put("[");
        put(t.array.bound);
        put("]");
        inner_bounds_ = has_array(t.array.element);
        right(t.array.element);
        break;
      }
      case kind::member_pointer:
        if (has_array(t.member_pointer.member_type) || has_function(t.member_pointer.member_type))
          put(")");
        right(t.member_pointer.member_type);
        break;
      default:
        break;
    }
  }
};

// Ends the text in the buffer: the NUL after `length` characters, or, for
// a text cut to the buffer, the cut mark over its last characters.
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
  return {status, length, cut};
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
  if (size == 0) return {demangle_status::unknown, 0, false};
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
