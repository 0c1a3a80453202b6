// Linux: dladdr names the module and, for an exported symbol, the function;
// libdw, where the system has it (libdw.so.1, opened on the first lookup,
// so that a program that never asks pays nothing), adds the functions of
// the symbol tables, the lines of the debug information and the calls
// inlined there. Its entry points are declared here and found by name, so
// that any build finds them wherever libdw.so.1 is installed.
#include "trace/libdw_abi.hpp"
#include "trace/symbolize.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tavik::trace {
namespace {

char const* base_name(char const* path) {
  char const* const slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

template <typename F>
bool find(void* library, char const* name, F& out) {
  out = reinterpret_cast<F>(::dlsym(library, name));
  return out != nullptr;
}

bool find_api(void* library, dw::api& f) {
  return find(library, "dwfl_begin", f.begin) && find(library, "dwfl_end", f.end) &&
         find(library, "dwfl_report_begin", f.report_begin) &&
         find(library, "dwfl_linux_proc_report", f.proc_report) &&
         find(library, "dwfl_report_end", f.report_end) &&
         find(library, "dwfl_addrmodule", f.addrmodule) &&
         find(library, "dwfl_module_info", f.module_info) &&
         find(library, "dwfl_module_addrname", f.addrname) &&
         find(library, "dwfl_module_build_id", f.build_id) &&
         find(library, "dwfl_module_getsrc", f.getsrc) &&
         find(library, "dwfl_lineinfo", f.lineinfo) &&
         find(library, "dwfl_module_addrdie", f.addrdie) &&
         find(library, "dwfl_module_nextcu", f.nextcu) && find(library, "dwarf_haspc", f.haspc) &&
         find(library, "dwarf_getsrc_die", f.getsrc_die) &&
         find(library, "dwarf_lineno", f.lineno) && find(library, "dwarf_linesrc", f.linesrc) &&
         find(library, "dwarf_child", f.child) && find(library, "dwarf_siblingof", f.siblingof) &&
         find(library, "dwarf_tag", f.tag) &&
         find(library, "dwarf_attr_integrate", f.attr_integrate) &&
         find(library, "dwarf_formudata", f.formudata) &&
         find(library, "dwarf_formstring", f.formstring) &&
         find(library, "dwarf_getsrcfiles", f.getsrcfiles) &&
         find(library, "dwarf_filesrc", f.filesrc) &&
         find(library, "dwfl_linux_proc_find_elf", f.proc_find_elf);
}

struct libdw {
  dw::api f;
  dw::Dwfl_Callbacks callbacks;
  dw::Dwfl* session;
};

// One session for the process, opened on the first lookup that can open it
// and kept: libdw reads each module's tables once. A lookup that cannot (no
// libdw.so.1, or a heap that refuses) leaves the next one to try again.
// libdw is not safe on several threads.
std::mutex libdw_lock;
libdw* opened = nullptr;

// A fork copies the lock and the session as they are: taken over the fork,
// no other thread is inside libdw then, and the child's copy is whole and
// free.
extern "C" void take_for_fork() { libdw_lock.lock(); }
extern "C" void release_after_fork() { libdw_lock.unlock(); }
int const fork_handlers = ::pthread_atfork(take_for_fork, release_after_fork, release_after_fork);

dw::find_elf_function proc_find_elf = nullptr;

// libdw's own, which opens the module's file without O_CLOEXEC: a command
// that the program starts later must not inherit it.
int find_elf(dw::Dwfl_Module* module, void** user, char const* module_name, dw::Dwarf_Addr base,
             char** file_name, dw::Elf** elf) {
  int const fd = proc_find_elf(module, user, module_name, base, file_name, elf);
  if (fd >= 0) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

void forget_inlined();

// How many modules the dynamic linker has unloaded so far. Once that has
// changed, a module the session knows may be gone and another may lie at
// its addresses (a plugin closed and another opened there), which the
// session would describe with the old one's tables.
unsigned long long unloaded_modules() {
  unsigned long long count = 0;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t size, void* out) {
        if (size >= offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs)
          *static_cast<unsigned long long*>(out) = info->dlpi_subs;
        return 1;
      },
      &count);
  return count;
}

// The count when the session's modules were last reported.
unsigned long long reported_unloads = 0;

bool report_modules(libdw& dw) {
  forget_inlined();
  reported_unloads = unloaded_modules();
  dw.f.report_begin(dw.session);
  bool const reported = dw.f.proc_report(dw.session, ::getpid()) == 0;
  return dw.f.report_end(dw.session, nullptr, nullptr) == 0 && reported;
}

extern "C" void close_libdw() {
  std::lock_guard<std::mutex> const hold(libdw_lock);
  if (!opened) return;
  opened->f.end(opened->session);
  opened = nullptr;
}

libdw* open_libdw() {
  if (opened) return opened;
  void* const library = ::dlopen("libdw.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  static libdw dw;
  if (!find_api(library, dw.f)) {
    ::dlclose(library);
    return nullptr;
  }
  dw::use_build_id_reader(dw.f.build_id);
  proc_find_elf = dw.f.proc_find_elf;
  dw.callbacks.find_elf = find_elf;
  dw.callbacks.find_debuginfo = dw::find_local_debuginfo;
  if (!(dw.session = dw.f.begin(&dw.callbacks))) {
    ::dlclose(library);
    return nullptr;
  }
  if (!report_modules(dw)) {
    dw.f.end(dw.session);
    ::dlclose(library);
    return nullptr;
  }
  opened = &dw;
  // Its tables go with the process, not before: a leak checker sees none.
  std::atexit(close_libdw);
  return opened;
}

// The unit that holds `where`, and the bias to take from addresses there.
dw::Dwarf_Die* unit_of(libdw const& dw, dw::Dwfl_Module* module, dw::Dwarf_Addr where,
                       dw::Dwarf_Addr& bias) {
  if (dw::Dwarf_Die* const unit = dw.f.addrdie(module, where, &bias)) return unit;
  // Without .debug_aranges (clang writes none) libdw finds no unit by the
  // address: ask each unit whether it holds it.
  for (dw::Dwarf_Die* unit = dw.f.nextcu(module, nullptr, &bias); unit;
       unit = dw.f.nextcu(module, unit, &bias))
    if (dw.f.haspc(unit, where - bias) > 0) return unit;
  return nullptr;
}

// The source line of the address itself.
void set_address_line(libdw const& dw, dw::Dwfl_Module* module, dw::Dwarf_Die* unit,
                      dw::Dwarf_Addr where, dw::Dwarf_Addr bias, frame_facts& facts) {
  int number = 0;
  char const* file = nullptr;
  if (dw::Dwfl_Line* const line = dw.f.getsrc(module, where)) {
    file = dw.f.lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr);
  } else if (unit) {
    if (dw::Dwarf_Line* const unit_line = dw.f.getsrc_die(unit, where - bias)) {
      file = dw.f.linesrc(unit_line, nullptr, nullptr);
      dw.f.lineno(unit_line, &number);
    }
  }
  if (file) {
    copy_text(facts.file, sizeof facts.file, file);
    facts.line = number > 0 ? static_cast<unsigned>(number) : 0;
  }
}

char const* string_attribute(libdw const& dw, dw::Dwarf_Die& die, unsigned int name) {
  dw::Dwarf_Attribute attribute;
  if (!dw.f.attr_integrate(&die, name, &attribute)) return nullptr;
  return dw.f.formstring(&attribute);
}

// An inlined function by its linkage name, as the symbol table names the
// others; by its plain name where it has none (a C function).
void set_inlined_function(libdw const& dw, dw::Dwarf_Die& call, frame_facts& facts) {
  char const* name = string_attribute(dw, call, dw::at_linkage_name);
  if (!name) name = string_attribute(dw, call, dw::at_mips_linkage_name);
  if (!name) name = string_attribute(dw, call, dw::at_name);
  facts.function[0] = '\0';
  if (name) set_function(facts, name);
}

// Where the inlined `call` was made from.
void set_call_line(libdw const& dw, dw::Dwarf_Die& unit, dw::Dwarf_Die& call, frame_facts& facts) {
  facts.file[0] = '\0';
  facts.line = 0;
  dw::Dwarf_Attribute attribute;
  dw::Dwarf_Word file_index = 0;
  dw::Dwarf_Word line = 0;
  dw::Dwarf_Files* files = nullptr;
  std::size_t file_count = 0;
  if (!dw.f.attr_integrate(&call, dw::at_call_file, &attribute) ||
      dw.f.formudata(&attribute, &file_index) != 0 ||
      dw.f.getsrcfiles(&unit, &files, &file_count) != 0 || file_index >= file_count)
    return;
  char const* const file = dw.f.filesrc(files, file_index, nullptr, nullptr);
  if (!file) return;
  copy_text(facts.file, sizeof facts.file, file);
  if (dw.f.attr_integrate(&call, dw::at_call_line, &attribute) &&
      dw.f.formudata(&attribute, &line) == 0)
    facts.line = static_cast<unsigned>(line);
}

// The inlined calls at the address, innermost first, as their entries in
// the unit: each holds the next one's code, and the last is held by the
// function the code was compiled in.
constexpr std::size_t max_inlined = 64;

// The address looked up last, its unit and the inlined calls there,
// outermost first: a trace asks for each level of a frame in turn, and
// finding the unit may take a walk through all of the module's. Under
// libdw_lock; a report of the modules forgets them, since it may drop a
// module.
struct inlined_at {
  dw::Dwfl_Module* module;  // null: nothing kept
  dw::Dwarf_Addr where;
  dw::Dwarf_Die* unit;
  dw::Dwarf_Addr bias;
  dw::Dwarf_Die calls[max_inlined];
  std::size_t count;
};
inlined_at last_inlined;

void forget_inlined() { last_inlined.module = nullptr; }

// Looks among the children of `parent` for the entry whose code holds
// `where`, and in it for the inlined calls. A function may lie in a
// namespace (clang puts it there), which has no code of its own to match:
// libdw's dwarf_getscopes stops at those.
bool find_code(libdw const& dw, dw::Dwarf_Addr where, dw::Dwarf_Die& parent, int depth) {
  if (depth > 64) return false;
  dw::Dwarf_Die child;
  if (dw.f.child(&parent, &child) != 0) return false;
  do {
    int const tag = dw.f.tag(&child);
    bool const code = tag == dw::tag_subprogram || tag == dw::tag_inlined_subroutine ||
                      tag == dw::tag_lexical_block;
    // Definitions lie at the unit's level or in a namespace, never in a
    // class, whose functions are declarations there.
    bool const holder = tag == dw::tag_namespace;
    if (code && dw.f.haspc(&child, where) > 0) {
      if (tag == dw::tag_inlined_subroutine && last_inlined.count < max_inlined)
        last_inlined.calls[last_inlined.count++] = child;
      find_code(dw, where, child, depth + 1);
      return true;
    }
    if (holder && find_code(dw, where, child, depth + 1)) return true;
  } while (dw.f.siblingof(&child, &child) == 0);
  return false;
}

inlined_at& inlined_calls(libdw const& dw, dw::Dwfl_Module* module, dw::Dwarf_Addr where) {
  if (last_inlined.module == module && last_inlined.where == where) return last_inlined;
  last_inlined.module = module;
  last_inlined.where = where;
  last_inlined.bias = 0;
  last_inlined.unit = unit_of(dw, module, where, last_inlined.bias);
  last_inlined.count = 0;
  if (last_inlined.unit) find_code(dw, where - last_inlined.bias, *last_inlined.unit, 0);
  return last_inlined;
}

// The module whose range holds the address. libdw may answer the module
// before a gap for an address in that gap, where a module was loaded
// since the last report.
dw::Dwfl_Module* module_holding(libdw const& dw, dw::Dwarf_Addr where) {
  dw::Dwfl_Module* const module = dw.f.addrmodule(dw.session, where);
  dw::Dwarf_Addr start = 0;
  dw::Dwarf_Addr end = 0;
  if (!module ||
      !dw.f.module_info(module, nullptr, &start, &end, nullptr, nullptr, nullptr, nullptr))
    return nullptr;
  return start <= where && where < end ? module : nullptr;
}

bool add_libdw_facts(void const* address, std::size_t depth, frame_facts& facts) {
  std::lock_guard<std::mutex> const hold(libdw_lock);
  libdw* const dw = open_libdw();
  if (!dw) return depth == 0;
  auto const where = reinterpret_cast<dw::Dwarf_Addr>(address);
  if (unloaded_modules() != reported_unloads && !report_modules(*dw)) return depth == 0;
  dw::Dwfl_Module* module = module_holding(*dw, where);
  // A module loaded since the last report (a plugin opened later).
  if (!module && report_modules(*dw)) module = module_holding(*dw, where);
  if (!module) return depth == 0;
  inlined_at& inlined = inlined_calls(*dw, module, where);
  if (depth > inlined.count) return false;
  // Kept outermost first; levels count from the innermost.
  auto const call = [&inlined](std::size_t level) -> dw::Dwarf_Die& {
    return inlined.calls[inlined.count - 1 - level];
  };
  if (depth < inlined.count)
    set_inlined_function(*dw, call(depth), facts);
  else if (char const* const name = dw->f.addrname(module, where))
    set_function(facts, name);
  if (depth == 0)
    set_address_line(*dw, module, inlined.unit, where, inlined.bias, facts);
  else
    set_call_line(*dw, *inlined.unit, call(depth - 1), facts);
  return true;
}

}  // namespace

void const* program_module() {
  // The executable's program headers lie inside its first mapping.
  return module_of(reinterpret_cast<void const*>(::getauxval(AT_PHDR)));
}

void const* module_of(void const* address) {
  Dl_info info;
  if (::dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

bool symbolize(void const* address, std::size_t depth, frame_facts& facts) {
  Dl_info info;
  if (::dladdr(address, &info) == 0 || !info.dli_fbase) return depth == 0;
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
  return add_libdw_facts(address, depth, facts);
}

}  // namespace tavik::trace
