// What the monitor learnt about an exception that it converted: where it was
// thrown, and what it really was.
#ifndef TAVIK_THROW_SITE_HPP
#define TAVIK_THROW_SITE_HPP

#include <tavik/config.hpp>
#include <tavik/execution_monitor.hpp>
#include <tavik/unit_test/basic_cstring.hpp>

#include <cstddef>

namespace tavik {

// Filled while the conversion is made, beside the record's message; every
// text range points into storage that lives at least as long as that
// message.
struct throw_site {
  // Enumerators: usable by reference from C++11 on, with no definition
  // elsewhere.
  enum : std::size_t { max_frames = 32, max_causes = 8 };

  struct cause {
    unit_test::const_string type;  // as `type` below
    bool type_cut;
    unit_test::const_string text;  // its what(), or a C string's or std::string's characters
    bool text_cut;                 // cut to 255 characters
    // The place its tavik::exception part carries (TAVIK_THROW's), in the
    // thrower's own texts as a record's location holds them: empty, and
    // the line 0, where it has none.
    unit_test::const_string file;
    unsigned int line;
    unit_test::const_string function;
  };

  // The thrown object's real type, demangled (the runtime's mangled name
  // where the demangler does not know the mangling); cut to 255
  // characters, ending in "...", when longer. Empty when the runtime names
  // no type (a foreign exception). For an exception thrown with
  // TAVIK_THROW, the type it was given, not the class it throws instead.
  unit_test::const_string type;
  bool type_cut;

  // The exceptions nested in the thrown one (std::nested_exception parts),
  // outermost first. A level of no kind with a text has an empty text.
  cause causes[max_causes];
  std::size_t cause_count;
  // There were more than max_causes levels: the first max_causes - 1 are
  // the outermost, the last is the innermost (the root cause), and the
  // levels between those two are left out.
  bool causes_cut;

  // Return addresses of the thrower's stack, the thrower first, down to
  // the monitor's own frame, which is left out; taken while the runtime
  // searched for a handler, before anything was unwound. Each
  // points just past its call: look up the address one byte before it. The
  // runtime's own frames of the throw (its throw function and what that
  // calls) are left out. An exception rethrown below the monitor (a
  // `catch (...) { throw; }`, std::rethrow_exception, and so
  // std::future::get) shows the rethrowing function first, and `rethrown`
  // says so: the first throw's frames were unwound before that search
  // began. No frames when the monitor's capture_throw_site was false.
  void const* frames[max_frames];
  std::size_t frame_count;
  bool frames_cut;  // the stack went on past max_frames
  // The frames are a rethrow's: the thrown object (its type, its causes,
  // its place) is the first throw's, the stack the rethrower's. False
  // where no frames were taken.
  bool rethrown;
};

// The facts of a record made by a conversion, or null for a record made
// anywhere else (thrown by the caller, or passed through a monitor
// unchanged). They lie beside the record's message and last exactly as
// long as it, also after the converting thread has ended, read on any
// thread. Null as well for a record that carries anything else than what
// the conversion made: its message's first character and length, its code
// and its location's file, line and function are compared with what the
// conversion stored. Not told apart: a later conversion that rewrote the
// record's buffer (past the record's lifetime) with a message of the same
// length, code and location.
TAVIK_VEXLO_API throw_site const* find_throw_site(execution_exception const& record);

// Writes one frame of a stack as text into `out`, NUL-terminated and cut to
// `capacity`, and answers the length of the whole text (more than
// capacity - 1: it was cut). `return_address` is a return address, as a
// stack holds it; the frame is the call just before it. The text is
//   module+0xoffset[ in function][ at file[:line]]
// where the offset, from the module's load address, is that of the call's
// last byte (`addr2line -e module offset` finds it in a position-independent
// program or a shared library). Linux names functions from the dynamic
// symbols, and, when libdw.so.1 is installed at run time, from the symbol
// tables and the debug information too, with the lines; Windows asks DbgHelp (which knows
// mingw-w64's debug information under Wine, and nothing of it on Windows
// itself). A function name past 255 characters loses its parameters
// first, then its templates' arguments, then its leading qualifiers. An
// address outside every module is written as the address. The
// module and offset need no heap; the rest may use it, and is left out when
// the heap refuses. Safe on several threads at once.
// Where the call was inlined, the function named is the innermost inlined
// one, at the line of the call itself: the same as inline_depth 0 below.
TAVIK_VEXLO_API std::size_t describe_frame(void const* return_address, char* out,
                                           std::size_t capacity);

// One level of the calls inlined at the frame, in the same form: depth 0
// is the innermost inlined function at the line of the call itself; each
// depth further out is the function that made the inlined call of the
// level before, at the line of that call; the last level is the function
// the code was compiled in (as gdb and `addr2line -i` show them). Answers
// 0, with an empty text, for a depth past the last level; depth 0 is always
// described. Linux reads the inlined calls with libdw; elsewhere a frame
// has one level.
TAVIK_VEXLO_API std::size_t describe_frame(void const* return_address, std::size_t inline_depth,
                                           char* out, std::size_t capacity);

}  // namespace tavik

#endif
