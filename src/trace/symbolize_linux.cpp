// Linux: dladdr names the module and, for an exported symbol, the function;
// libdw, when the system has it (libdw.so.1, opened on the first lookup,
// so that a program that never asks pays nothing), adds the functions of
// the symbol table and the lines of the debug information.
#include "trace/symbolize.hpp"

#include <dlfcn.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(VEXLO_HAVE_LIBDW)
#  include <elfutils/libdwfl.h>
#endif

namespace tavik::trace {
namespace {

char const* base_name(char const* path) {
  char const* const slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

#if defined(VEXLO_HAVE_LIBDW)

// The few entry points of libdw the lookup needs, found by name.
struct libdw {
  decltype(&dwfl_begin) begin;
  decltype(&dwfl_end) end;
  decltype(&dwfl_report_begin) report_begin;
  decltype(&dwfl_linux_proc_report) proc_report;
  decltype(&dwfl_report_end) report_end;
  decltype(&dwfl_addrmodule) addrmodule;
  decltype(&dwfl_module_addrname) addrname;
  decltype(&dwfl_module_getsrc) getsrc;
  decltype(&dwfl_lineinfo) lineinfo;
  decltype(&dwfl_module_nextcu) nextcu;
  decltype(&dwarf_haspc) haspc;
  decltype(&dwarf_getsrc_die) getsrc_die;
  decltype(&dwarf_lineno) lineno;
  decltype(&dwarf_linesrc) linesrc;
  Dwfl_Callbacks callbacks;
  Dwfl* session;
};

template <typename F>
bool find(void* library, char const* name, F& out) {
  out = reinterpret_cast<F>(::dlsym(library, name));
  return out != nullptr;
}

// One session for the process, opened on the first lookup that can open it
// and kept: libdw reads each module's tables once. A lookup that cannot (no
// libdw.so.1, or a heap that refuses) leaves the next one to try again.
// libdw is not safe on several threads.
std::mutex libdw_lock;
libdw* opened = nullptr;

bool report_modules(libdw& dw) {
  dw.report_begin(dw.session);
  bool const reported = dw.proc_report(dw.session, ::getpid()) == 0;
  return dw.report_end(dw.session, nullptr, nullptr) == 0 && reported;
}

extern "C" void close_libdw() {
  std::lock_guard<std::mutex> const hold(libdw_lock);
  if (!opened) return;
  opened->end(opened->session);
  opened = nullptr;
}

libdw* open_libdw() {
  if (opened) return opened;
  void* const library = ::dlopen("libdw.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  static libdw dw;
  if (!find(library, "dwfl_begin", dw.begin) || !find(library, "dwfl_end", dw.end) ||
      !find(library, "dwfl_report_begin", dw.report_begin) ||
      !find(library, "dwfl_linux_proc_report", dw.proc_report) ||
      !find(library, "dwfl_report_end", dw.report_end) ||
      !find(library, "dwfl_addrmodule", dw.addrmodule) ||
      !find(library, "dwfl_module_addrname", dw.addrname) ||
      !find(library, "dwfl_module_getsrc", dw.getsrc) ||
      !find(library, "dwfl_lineinfo", dw.lineinfo) ||
      !find(library, "dwfl_module_nextcu", dw.nextcu) || !find(library, "dwarf_haspc", dw.haspc) ||
      !find(library, "dwarf_getsrc_die", dw.getsrc_die) ||
      !find(library, "dwarf_lineno", dw.lineno) || !find(library, "dwarf_linesrc", dw.linesrc) ||
      !find(library, "dwfl_linux_proc_find_elf", dw.callbacks.find_elf) ||
      !find(library, "dwfl_standard_find_debuginfo", dw.callbacks.find_debuginfo) ||
      !(dw.session = dw.begin(&dw.callbacks))) {
    ::dlclose(library);
    return nullptr;
  }
  if (!report_modules(dw)) {
    dw.end(dw.session);
    ::dlclose(library);
    return nullptr;
  }
  opened = &dw;
  // Its tables go with the process, not before: a leak checker sees none.
  std::atexit(close_libdw);
  return opened;
}

void add_libdw_facts(void const* address, frame_facts& facts) {
  std::lock_guard<std::mutex> const hold(libdw_lock);
  libdw* const dw = open_libdw();
  if (!dw) return;
  auto const where = reinterpret_cast<Dwarf_Addr>(address);
  Dwfl_Module* module = dw->addrmodule(dw->session, where);
  // A module loaded since the last report (a plugin opened later).
  if (!module && report_modules(*dw)) module = dw->addrmodule(dw->session, where);
  if (!module) return;
  if (char const* const name = dw->addrname(module, where)) set_function(facts, name);
  int number = 0;
  char const* file = nullptr;
  if (Dwfl_Line* const line = dw->getsrc(module, where)) {
    file = dw->lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr);
  } else {
    // Without .debug_aranges (clang writes none) libdw finds no unit by
    // the address: ask each unit whether it holds it.
    Dwarf_Addr bias = 0;
    for (Dwarf_Die* unit = dw->nextcu(module, nullptr, &bias); unit;
         unit = dw->nextcu(module, unit, &bias)) {
      if (dw->haspc(unit, where - bias) <= 0) continue;
      if (Dwarf_Line* const unit_line = dw->getsrc_die(unit, where - bias)) {
        file = dw->linesrc(unit_line, nullptr, nullptr);
        dw->lineno(unit_line, &number);
      }
      break;
    }
  }
  if (file) {
    copy_text(facts.file, sizeof facts.file, file);
    facts.line = number > 0 ? static_cast<unsigned>(number) : 0;
  }
}

#else

void add_libdw_facts(void const*, frame_facts&) {}

#endif

}  // namespace

void const* code_of(void const* function) { return function; }

void const* program_module() {
  // The executable's program headers lie inside its first mapping.
  return module_of(reinterpret_cast<void const*>(::getauxval(AT_PHDR)));
}

void const* module_of(void const* address) {
  Dl_info info;
  if (::dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

void symbolize(void const* address, frame_facts& facts) {
  Dl_info info;
  if (::dladdr(address, &info) == 0 || !info.dli_fbase) return;
  facts.module_base = info.dli_fbase;
  facts.offset =
      reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  if (info.dli_fname && *info.dli_fname) {
    copy_text(facts.module, sizeof facts.module, base_name(info.dli_fname));
  } else {
    // The program itself, which the dynamic linker may name by an empty text.
    char path[sizeof facts.module];
    ssize_t const length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    path[length > 0 ? length : 0] = '\0';
    copy_text(facts.module, sizeof facts.module, base_name(path));
  }
  if (info.dli_sname) set_function(facts, info.dli_sname);
  add_libdw_facts(address, facts);
}

}  // namespace tavik::trace
