// The part of libdw's interface that the Linux symbolizer calls, declared
// here so that the library is built the same way whether libdw's header is
// installed or not, and asks libdw.so.1 at run time. The handles are
// opaque; the three structures are laid out as libdw.so.1 has always had
// them (its soname would change with them).
#ifndef TAVIK_SRC_TRACE_LIBDW_ABI_HPP
#define TAVIK_SRC_TRACE_LIBDW_ABI_HPP

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace tavik::trace::dw {

struct Dwfl;
struct Dwfl_Module;
struct Dwfl_Line;
struct Dwarf_Line;
struct Dwarf_Files;
struct Elf;

using Dwarf_Addr = std::uint64_t;
using Dwarf_Word = std::uint64_t;
using GElf_Word = std::uint32_t;

// A debugging entry, filled by libdw; the caller only holds it.
struct Dwarf_Die {
  void* addr;
  void* cu;
  void* abbrev;
  long padding;
};

struct Dwarf_Attribute {
  unsigned int code;
  unsigned int form;
  unsigned char* valp;
  void* cu;
};

using find_elf_function = int (*)(Dwfl_Module*, void** user, char const* module_name,
                                  Dwarf_Addr base, char** file_name, Elf** elf);
using find_debuginfo_function = int (*)(Dwfl_Module*, void** user, char const* module_name,
                                        Dwarf_Addr base, char const* file_name,
                                        char const* debuglink_file, GElf_Word debuglink_crc,
                                        char** debuginfo_file_name);

struct Dwfl_Callbacks {
  find_elf_function find_elf;
  find_debuginfo_function find_debuginfo;
  // For relocatable files only, which a running process does not map.
  int (*section_address)(Dwfl_Module*, void**, char const*, Dwarf_Addr, char const*, GElf_Word,
                         void const*, Dwarf_Addr*);
  char** debuginfo_path;
};

// The DWARF numbers the lookups read.
enum : int {
  tag_lexical_block = 0x0b,
  tag_inlined_subroutine = 0x1d,
  tag_subprogram = 0x2e,
  tag_namespace = 0x39,
};
enum : unsigned int {
  at_name = 0x03,
  at_call_file = 0x58,
  at_call_line = 0x59,
  at_linkage_name = 0x6e,
  at_mips_linkage_name = 0x2007,
};

using build_id_function = int (*)(Dwfl_Module*, unsigned char const**, Dwarf_Addr*);

// The entry points, found by name in libdw.so.1.
struct api {
  Dwfl* (*begin)(Dwfl_Callbacks const*);
  void (*end)(Dwfl*);
  void (*report_begin)(Dwfl*);
  int (*proc_report)(Dwfl*, pid_t);
  int (*report_end)(Dwfl*, int (*)(Dwfl_Module*, void*, char const*, Dwarf_Addr, void*), void*);
  Dwfl_Module* (*addrmodule)(Dwfl*, Dwarf_Addr);
  char const* (*module_info)(Dwfl_Module*, void***, Dwarf_Addr* start, Dwarf_Addr* end, Dwarf_Addr*,
                             Dwarf_Addr*, char const**, char const**);
  char const* (*addrname)(Dwfl_Module*, Dwarf_Addr);
  build_id_function build_id;
  Dwfl_Line* (*getsrc)(Dwfl_Module*, Dwarf_Addr);
  char const* (*lineinfo)(Dwfl_Line*, Dwarf_Addr*, int*, int*, Dwarf_Word*, Dwarf_Word*);
  Dwarf_Die* (*addrdie)(Dwfl_Module*, Dwarf_Addr, Dwarf_Addr*);
  Dwarf_Die* (*nextcu)(Dwfl_Module*, Dwarf_Die*, Dwarf_Addr*);
  int (*haspc)(Dwarf_Die*, Dwarf_Addr);
  Dwarf_Line* (*getsrc_die)(Dwarf_Die*, Dwarf_Addr);
  int (*lineno)(Dwarf_Line*, int*);
  char const* (*linesrc)(Dwarf_Line*, Dwarf_Word*, Dwarf_Word*);
  int (*child)(Dwarf_Die*, Dwarf_Die*);
  int (*siblingof)(Dwarf_Die*, Dwarf_Die*);
  int (*tag)(Dwarf_Die*);
  Dwarf_Attribute* (*attr_integrate)(Dwarf_Die*, unsigned int, Dwarf_Attribute*);
  int (*formudata)(Dwarf_Attribute*, Dwarf_Word*);
  char const* (*formstring)(Dwarf_Attribute*);
  int (*getsrcfiles)(Dwarf_Die*, Dwarf_Files**, std::size_t*);
  char const* (*filesrc)(Dwarf_Files*, std::size_t, Dwarf_Word*, Dwarf_Word*);
  find_elf_function proc_find_elf;
};

// The session's find_debuginfo: the separate debug file of a module among
// local files only (debuginfo_linux.cpp). `build_id` reads the module's
// build id; it is given once, before the first session begins.
void use_build_id_reader(build_id_function build_id);
int find_local_debuginfo(Dwfl_Module* module, void** user, char const* module_name, Dwarf_Addr base,
                         char const* file_name, char const* debuglink_file, GElf_Word debuglink_crc,
                         char** debuginfo_file_name);

}  // namespace tavik::trace::dw

#endif
