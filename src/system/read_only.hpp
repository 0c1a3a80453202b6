// Writing into memory that the loader made read-only after relocation. One
// file per system answers (read_only_elf.cpp, read_only_windows.cpp).
#ifndef TAVIK_SRC_SYSTEM_READ_ONLY_HPP
#define TAVIK_SRC_SYSTEM_READ_ONLY_HPP

namespace tavik::system {

// Overwrites the pointer at `place` and makes its page read-only again;
// false when the system refused.
bool overwrite_read_only_pointer(void* place, void* value);

}  // namespace tavik::system

#endif
