// The standard library cannot tell. Nothing the environment selects on
// such a system starts a command or reads a file: no template is read and
// frames are shown by their addresses alone.
#include "system/secure_execution.hpp"

namespace tavik::system {

bool secure_execution() noexcept { return false; }

}  // namespace tavik::system
