// Windows starts no program with more rights than its starter inside the
// starter's environment: an elevated program is started anew by the system.
#include "system/secure_execution.hpp"

namespace tavik::system {

bool secure_execution() noexcept { return false; }

}  // namespace tavik::system
