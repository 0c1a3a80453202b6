// Windows: a stand-in put into a loaded module's import table for a while,
// so that the module's own calls of an imported function meet it. A test
// makes a system service or the C runtime fail this way, where the library
// calls them.
#ifndef VEXLO_TESTS_SUPPORT_PE_IMPORTS_HPP
#define VEXLO_TESTS_SUPPORT_PE_IMPORTS_HPP

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstring>
#include <vector>

namespace vexlo_test {

// The slots of `module`'s import table through which it calls `function`
// of the DLL `imported` (named in any case), imported by name.
inline std::vector<void**> import_slots(HMODULE module, char const* imported,
                                        char const* function) {
  std::vector<void**> found;
  auto* const base = reinterpret_cast<unsigned char*>(module);
  auto const* const dos = reinterpret_cast<IMAGE_DOS_HEADER const*>(base);
  auto const* const nt = reinterpret_cast<IMAGE_NT_HEADERS const*>(base + dos->e_lfanew);
  IMAGE_DATA_DIRECTORY const& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto const* d =
           reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR const*>(base + imports.VirtualAddress);
       d->Name != 0; ++d) {
    if (::lstrcmpiA(reinterpret_cast<char const*>(base + d->Name), imported) != 0) continue;
    auto const* names = reinterpret_cast<IMAGE_THUNK_DATA const*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto const* by_name =
          reinterpret_cast<IMAGE_IMPORT_BY_NAME const*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<char const*>(by_name->Name), function) == 0) {
        found.push_back(reinterpret_cast<void**>(&slots->u1.Function));
      }
    }
  }
  return found;
}

// Points every slot of one import of a module (null: this program) at a
// stand-in while it lives, and back at the original after.
class replaced_import {
 public:
  replaced_import(HMODULE module, char const* imported, char const* function, void* stand_in)
      : slots_(import_slots(module ? module : ::GetModuleHandleA(nullptr), imported, function)) {
    for (void** slot : slots_) {
      void* const previous = exchange(slot, stand_in);
      if (!original_) original_ = previous;
    }
  }
  ~replaced_import() {
    for (void** slot : slots_) exchange(slot, original_);
  }
  replaced_import(replaced_import const&) = delete;
  replaced_import& operator=(replaced_import const&) = delete;

  // Whether the module imports the function at all.
  bool active() const { return !slots_.empty(); }
  // What the module called before: the real function.
  void* original() const { return original_; }

 private:
  // The loader leaves the table read-only: opened for the one write.
  static void* exchange(void** slot, void* value) {
    DWORD protection;
    ::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection);
    void* const previous = *slot;
    *slot = value;
    ::VirtualProtect(slot, sizeof *slot, protection, &protection);
    return previous;
  }

  std::vector<void**> slots_;
  void* original_ = nullptr;
};

}  // namespace vexlo_test

#endif
