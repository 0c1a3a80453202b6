// Sets and unsets variables of the C runtime's environment, the one that
// getenv reads.
#ifndef VEXLO_TESTS_SUPPORT_ENVIRONMENT_HPP
#define VEXLO_TESTS_SUPPORT_ENVIRONMENT_HPP

#include <cstdlib>
#include <string>

namespace vexlo_test {

// A null value unsets the variable. False when this C runtime cannot hold
// the value: on Windows an empty value removes the variable, so an empty
// one can only be inherited.
inline bool set_environment(char const* name, char const* value) {
#if defined(_WIN32)
  if (value && !*value) return false;
  std::string const setting = std::string(name) + "=" + (value ? value : "");
  return _putenv(setting.c_str()) == 0;
#else
  return (value ? setenv(name, value, 1) : unsetenv(name)) == 0;
#endif
}

}  // namespace vexlo_test

#endif
