// Writing into memory that the loader made read-only, in an ELF module:
// the protection to restore is read from the program headers of the
// segment that holds it (dl_iterate_phdr), and mprotect sets it.
#include "system/read_only.hpp"

#include <cstddef>
#include <cstdint>

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

namespace tavik::system {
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

}  // namespace tavik::system
