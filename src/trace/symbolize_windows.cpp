// Windows: the module and its base from the loader, which needs no heap;
// the function and the line from DbgHelp, loaded on the first lookup so that
// the DLL imports nothing more. DbgHelp knows the DWARF of mingw-w64's
// modules under Wine; on Windows itself it reads only PDB files, and a
// frame of a mingw-w64 module is shown by its module and offset, which
// addr2line resolves.
#include "trace/symbolize.hpp"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h, which it needs.
#include <dbghelp.h>

#include <cstdint>
#include <cstring>

namespace tavik::trace {
namespace {

struct dbghelp {
  decltype(&SymSetOptions) set_options;
  decltype(&SymInitialize) initialize;
  decltype(&SymLoadModuleEx) load_module;
  decltype(&SymFromAddr) from_address;
  decltype(&SymGetLineFromAddr64) line_from_address;
  HANDLE session;  // a handle of this process of DbgHelp's own
};

template <typename F>
bool find(HMODULE library, char const* name, F& out) {
  out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
  return out != nullptr;
}

// One session for the process, opened by the first lookup that can open it
// and kept; a lookup that cannot leaves the next one to try again. DbgHelp
// is not safe on several threads: one lock for every call into it, the
// system's own, so that the DLL imports no thread library.
SRWLOCK dbghelp_lock = SRWLOCK_INIT;

class hold_lock {
 public:
  hold_lock() { AcquireSRWLockExclusive(&dbghelp_lock); }
  ~hold_lock() { ReleaseSRWLockExclusive(&dbghelp_lock); }
  hold_lock(hold_lock const&) = delete;
  hold_lock& operator=(hold_lock const&) = delete;
};
dbghelp* opened = nullptr;

dbghelp* open_dbghelp() {
  if (opened) return opened;
  HMODULE const library = LoadLibraryA("dbghelp.dll");
  if (!library) return nullptr;
  static dbghelp help;
  // A handle of its own, so that a program that uses DbgHelp itself with
  // GetCurrentProcess() keeps its session apart from this one.
  if (!find(library, "SymSetOptions", help.set_options) ||
      !find(library, "SymInitialize", help.initialize) ||
      !find(library, "SymLoadModuleEx", help.load_module) ||
      !find(library, "SymFromAddr", help.from_address) ||
      !find(library, "SymGetLineFromAddr64", help.line_from_address) ||
      !DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &help.session,
                       0, FALSE, DUPLICATE_SAME_ACCESS)) {
    FreeLibrary(library);
    return nullptr;
  }
  help.set_options(SYMOPT_DEFERRED_LOADS | SYMOPT_LOAD_LINES | SYMOPT_UNDNAME);
  if (!help.initialize(help.session, nullptr, TRUE)) {
    CloseHandle(help.session);
    FreeLibrary(library);
    return nullptr;
  }
  opened = &help;
  return opened;
}

char const* base_name(char const* path) {
  char const* name = path;
  for (char const* c = path; *c; ++c)
    if (*c == '\\' || *c == '/') name = c + 1;
  return name;
}

bool from_address(dbghelp& help, DWORD64 where, SYMBOL_INFO& symbol, DWORD64& displacement) {
  return help.from_address(help.session, where, &displacement, &symbol) != FALSE;
}

// The module at `base`, from the file at `path`, where the address lies.
void add_dbghelp_facts(void const* address, char const* path, void const* base,
                       frame_facts& facts) {
  hold_lock const hold;
  dbghelp* const help = open_dbghelp();
  if (!help) return;
  auto const where = static_cast<DWORD64>(reinterpret_cast<std::uintptr_t>(address));
  alignas(SYMBOL_INFO) char storage[sizeof(SYMBOL_INFO) + sizeof facts.function];
  auto& symbol = *reinterpret_cast<SYMBOL_INFO*>(storage);
  std::memset(storage, 0, sizeof storage);
  symbol.SizeOfStruct = sizeof(SYMBOL_INFO);
  symbol.MaxNameLen = sizeof facts.function - 1;
  DWORD64 displacement = 0;
  bool found = from_address(*help, where, symbol, displacement);
  // A module loaded since the session began (a plugin loaded later):
  // Wine's DbgHelp does not see it in a refresh of the module list, and
  // both take it when it is named.
  if (!found && help->load_module(help->session, nullptr, path, nullptr,
                                  reinterpret_cast<std::uintptr_t>(base), 0, nullptr, 0) != 0)
    found = from_address(*help, where, symbol, displacement);
  if (found) set_function(facts, symbol.Name);
  IMAGEHLP_LINE64 line;
  std::memset(&line, 0, sizeof line);
  line.SizeOfStruct = sizeof line;
  DWORD line_displacement = 0;
  if (help->line_from_address(help->session, where, &line_displacement, &line) && line.FileName) {
    // Wine keeps one row per address, the first: a call that is its
    // function's first instruction is given the function's opening line.
    copy_text(facts.file, sizeof facts.file, line.FileName);
    facts.line = line.LineNumber;
  }
}

}  // namespace

void const* program_module() { return GetModuleHandleA(nullptr); }

void const* module_of(void const* address) {
  // The loader takes a null address for no name, and answers the program.
  if (!address) return nullptr;
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<char const*>(address), &module))
    return nullptr;
  return module;
}

// DbgHelp's inline frames are left for later: one level for every frame.
bool symbolize(void const* address, std::size_t depth, frame_facts& facts) {
  if (depth != 0) return false;
  void const* const module = module_of(address);
  if (!module) return true;
  facts.module_base = module;
  facts.offset =
      reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(module);
  char path[MAX_PATH];
  DWORD const length =
      GetModuleFileNameA(static_cast<HMODULE>(const_cast<void*>(module)), path, sizeof path);
  path[length < sizeof path ? length : sizeof path - 1] = '\0';
  copy_text(facts.module, sizeof facts.module, base_name(path));
  add_dbghelp_facts(address, path, module, facts);
  return true;
}

}  // namespace tavik::trace
