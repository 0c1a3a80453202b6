// Writing into memory that the loader made read-only, on Windows.
#include "system/read_only.hpp"

#include <windows.h>

namespace tavik::system {

bool overwrite_read_only_pointer(void* place, void* value) {
  DWORD old_protection = 0;
  if (!VirtualProtect(place, sizeof value, PAGE_READWRITE, &old_protection)) return false;
  // Volatile: the compiler takes the object for constant and would drop a
  // plain store.
  *static_cast<void* volatile*>(place) = value;
  DWORD unused = 0;
  VirtualProtect(place, sizeof value, old_protection, &unused);
  return true;
}

}  // namespace tavik::system
