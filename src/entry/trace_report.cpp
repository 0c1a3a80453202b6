#include "entry/trace_report.hpp"

#include "system/loader.hpp"
#include "trace/symbolize.hpp"

#include <tavik/throw_site.hpp>

#include <cxxabi.h>
#include <unwind.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace tavik::entry {
namespace {

// The modules whose frames say nothing of the program: this library (its
// monitor, its wrapper) and the C++ runtime (its throw functions, its
// unwinder, and, with libc++, the conversions that std::stoi and its kind
// make in the library itself), unless the program holds them itself.
bool own_or_runtime(void const* module) {
  using stoi_type = int (*)(std::string const&, std::size_t*, int);
  void const* const hidden[] = {
      trace::module_of(system::code_of(reinterpret_cast<void const*>(&own_or_runtime))),
      trace::module_of(system::code_of(reinterpret_cast<void const*>(&std::terminate))),
      trace::module_of(system::code_of(reinterpret_cast<void const*>(&__cxxabiv1::__cxa_throw))),
      trace::module_of(system::code_of(reinterpret_cast<void const*>(&_Unwind_RaiseException))),
      trace::module_of(
          system::code_of(reinterpret_cast<void const*>(static_cast<stoi_type>(&std::stoi)))),
  };
  // A runtime found in the program itself (linked in statically, or a
  // sanitizer's stand-in for its throw function) hides nothing: the
  // program's frames are the ones to show.
  void const* const program = trace::program_module();
  for (void const* m : hidden)
    if (m && m == module && m != program) return true;
  return false;
}

// A function of this library's own namespace: its run path and TAVIK_THROW's
// helpers, which the program's module holds where the library is linked in
// statically or a template of its headers was made there, inlined or not.
// Demangled, the name may start with a return type and end with the
// parameters and template arguments.
bool own_function(char const* function) {
  std::size_t const name_end = std::strcspn(function, "<(");
  std::size_t name_start = 0;
  for (std::size_t i = 0; i < name_end; ++i)
    if (function[i] == ' ') name_start = i + 1;
  return std::strncmp(function + name_start, "tavik::", 7) == 0;
}

// A text as the trace shows it: control characters escaped, so that no
// text of the program's (a what(), a name in the debug information) writes
// a line of its own, or moves the terminal's cursor.
void write_escaped(std::ostream& out, char const* text, std::size_t length) {
  char const* plain = text;
  char const* const end = text + length;
  for (char const* c = text; c != end; ++c) {
    auto const byte = static_cast<unsigned char>(*c);
    if (byte >= 0x20 && byte != 0x7f) continue;
    out.write(plain, c - plain);
    plain = c + 1;
    switch (byte) {
      case '\n':
        out << "\\n";
        break;
      case '\r':
        out << "\\r";
        break;
      case '\t':
        out << "\\t";
        break;
      default: {
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(byte));
        out << hex;
      }
    }
  }
  out.write(plain, end - plain);
}

// A kept text, by its length, marked when it was cut.
void write_text(std::ostream& out, unit_test::const_string text, bool cut) {
  write_escaped(out, text.begin(), text.size());
  if (cut) out << "...";
}

// A type as the monitor kept it: demangled, already marked when cut.
void write_type(std::ostream& out, unit_test::const_string type) {
  write_escaped(out, type.begin(), type.size());
}

// TYPE[ in FUNCTION][ at FILE[:LINE]][: TEXT], each part only where it
// has something to say, so that no separator is left dangling.
void write_cause(std::ostream& out, throw_site::cause const& c) {
  out << "**** caused by: ";
  write_type(out, c.type);
  if (!c.function.empty()) {
    out << " in ";
    write_escaped(out, c.function.begin(), c.function.size());
  }
  if (!c.file.empty()) {
    out << " at ";
    write_escaped(out, c.file.begin(), c.file.size());
    if (c.line != 0) {
      // Decimal whatever the program did to the stream's settings.
      char line[16];
      std::snprintf(line, sizeof line, ":%u", c.line);
      out << line;
    }
  }
  if (!c.text.empty()) {
    out << ": ";
    write_text(out, c.text, c.text_cut);
  }
  out << std::endl;
}

}  // namespace

void write_throw_site(std::ostream& out, execution_exception const& record) {
  if (throw_site const* const site = find_throw_site(record)) write_site(out, *site);
}

void write_site(std::ostream& out, throw_site const& kept) {
  throw_site const* const site = &kept;
  if (!site->type.empty()) {
    out << "**** thrown as: ";
    write_type(out, site->type);
    out << std::endl;
  }
  for (std::size_t i = 0; i < site->cause_count; ++i) {
    // The root comes last, after the mark of the levels left out.
    if (site->causes_cut && i + 1 == site->cause_count)
      out << "**** caused by: ... (more causes not kept)" << std::endl;
    write_cause(out, site->causes[i]);
  }

  bool header = false;
  std::size_t shown = 0;
  for (std::size_t i = 0; i < site->frame_count; ++i) {
    void const* const call = trace::call_before(site->frames[i]);
    if (own_or_runtime(trace::module_of(call))) continue;
    // Each call inlined there is a frame of its own, the innermost first.
    trace::frame_facts facts;
    for (std::size_t depth = 0; trace::symbolize(call, depth, facts); ++depth) {
      if (!own_function(facts.function)) {
        if (!header) {
          out << (site->rethrown ? "**** rethrown from:" : "**** thrown from:") << std::endl;
          header = true;
        }
        char text[1024];
        std::size_t const length = trace::write_facts(call, facts, text, sizeof text);
        out << "  #" << shown++ << ' ';
        write_escaped(out, text, length < sizeof text ? length : sizeof text - 1);
        out << std::endl;
      }
      facts = trace::frame_facts();
    }
  }
  if (site->frames_cut) out << "  ... (more frames not kept)" << std::endl;
}

}  // namespace tavik::entry
