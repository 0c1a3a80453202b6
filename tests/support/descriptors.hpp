// POSIX: the descriptors that this process holds open, as the kernel lists
// them, for tests that check that a call leaves none behind.
#ifndef VEXLO_TESTS_SUPPORT_DESCRIPTORS_HPP
#define VEXLO_TESTS_SUPPORT_DESCRIPTORS_HPP

#include <dirent.h>

#include <cstdlib>
#include <set>

namespace vexlo_test {

// This process's open descriptors, without the one that lists them.
inline std::set<int> open_descriptors() {
  std::set<int> fds;
  DIR* const dir = ::opendir("/proc/self/fd");
  if (!dir) return fds;
  int const own = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own)
      fds.insert(std::atoi(entry->d_name));
  }
  ::closedir(dir);
  return fds;
}

}  // namespace vexlo_test

#endif
