// Writing into memory that the loader made read-only, on POSIX systems.
#include "search_probe.hpp"

#include <cstdint>

#include <dlfcn.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tavik {
namespace detail {
namespace {

struct protection_search {
  std::uintptr_t address;
  int protection;
  bool found;
};

int protection_of_segment(ElfW(Word) flags) {
  int protection = 0;
  if (flags & PF_R) protection |= PROT_READ;
  if (flags & PF_W) protection |= PROT_WRITE;
  if (flags & PF_X) protection |= PROT_EXEC;
  return protection;
}

// The protection the loader left on the page of an address: that of its
// loaded segment, or read-only where the segment's start lies in the part
// that is made read-only after relocation.
int find_protection(dl_phdr_info* info, std::size_t, void* data) {
  auto& search = *static_cast<protection_search*>(data);
  int load_protection = -1;
  bool relro = false;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    ElfW(Phdr) const& header = info->dlpi_phdr[i];
    std::uintptr_t const start = info->dlpi_addr + header.p_vaddr;
    if (search.address < start || search.address >= start + header.p_memsz) continue;
    if (header.p_type == PT_LOAD) load_protection = protection_of_segment(header.p_flags);
    if (header.p_type == PT_GNU_RELRO) relro = true;
  }
  if (load_protection < 0) return 0;
  search.protection = relro ? PROT_READ : load_protection;
  search.found = true;
  return 1;
}

}  // namespace

bool overwrite_read_only_pointer(void* place, void* value) {
  protection_search search{reinterpret_cast<std::uintptr_t>(place), PROT_READ, false};
  dl_iterate_phdr(&find_protection, &search);
  long const page_size = sysconf(_SC_PAGESIZE);
  if (page_size <= 0) return false;
  // An aligned pointer never straddles two pages.
  void* const page =
      reinterpret_cast<void*>(search.address & ~(static_cast<std::uintptr_t>(page_size) - 1));
  if (mprotect(page, static_cast<std::size_t>(page_size), search.protection | PROT_WRITE) != 0)
    return false;
  // Volatile: the compiler takes the object for constant and would drop a
  // plain store.
  *static_cast<void* volatile*>(place) = value;
  mprotect(page, static_cast<std::size_t>(page_size), search.protection);
  return true;
}

void const* function_entry(void const* function) { return function; }

// The runtime's module is the one with its personality routine, which no
// sanitizer intercepts.
extern "C" void __gxx_personality_v0();

void const* runtime_definition(char const* name) {
  Dl_info info;
  if (!dladdr(reinterpret_cast<void*>(&__gxx_personality_v0), &info) || !info.dli_fname)
    return nullptr;
  void* const runtime = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (!runtime) return nullptr;
  void const* const function = dlsym(runtime, name);
  dlclose(runtime);
  return function;
}

}  // namespace detail
}  // namespace tavik
