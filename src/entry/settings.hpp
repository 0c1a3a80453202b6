// How the wrapper reads its environment variables.
#ifndef TAVIK_SRC_ENTRY_SETTINGS_HPP
#define TAVIK_SRC_ENTRY_SETTINGS_HPP

#include "system/secure_execution.hpp"

#include <tavik/unit_test/basic_cstring.hpp>

#include <cstdlib>

namespace tavik::entry {

// An unset variable and an empty one both give an empty range.
inline unit_test::const_string environment_value(char const* name) {
  return unit_test::const_string(std::getenv(name));
}

// A setting that makes the process stop or read files: a privileged
// process leaves it to its own code, not to its invoker's environment.
inline unit_test::const_string invoker_setting(char const* name) {
  return system::secure_execution() ? unit_test::const_string() : environment_value(name);
}

}  // namespace tavik::entry

#endif
