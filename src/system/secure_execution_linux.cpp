// The kernel tells the program itself, as it tells the dynamic linker.
#include "system/secure_execution.hpp"

#include <sys/auxv.h>

namespace tavik::system {

bool secure_execution() noexcept { return ::getauxval(AT_SECURE) != 0; }

}  // namespace tavik::system
