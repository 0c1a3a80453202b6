// POSIX: the descriptors that this process holds open, as the kernel lists
// them, and whether it has a child to reap, for tests that check that a
// call leaves neither behind.
#ifndef VEXLO_TESTS_SUPPORT_DESCRIPTORS_HPP
#define VEXLO_TESTS_SUPPORT_DESCRIPTORS_HPP

#include <dirent.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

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

// Whether this process has a child, ended or not, that nobody has reaped,
// also one that ends without a signal to its parent (__WALL).
// It asks the kernel directly, past any wrapper that a test puts in front
// of waitpid().
inline bool child_left_to_reap() {
  errno = 0;
  return !(::syscall(SYS_wait4, -1, nullptr, WNOHANG | __WALL, nullptr) == -1 && errno == ECHILD);
}

// Whether this process has a child of any kind, ended or not, asked without
// reaping it: an ended one stays for its own reaper to see.
inline bool child_present() {
  siginfo_t info{};
  errno = 0;
  return !(::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT | __WALL) == -1 &&
           errno == ECHILD);
}

// Whether the library's thread that reaps an attach's helper process
// ("vexlo-reaper") runs in this process, as /proc names the threads.
inline bool reaper_runs() {
  bool found = false;
  if (DIR* const tasks = ::opendir("/proc/self/task")) {
    while (dirent const* entry = ::readdir(tasks)) {
      if (entry->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
      std::string name;
      std::getline(comm, name);
      found = found || name == "vexlo-reaper";
    }
    ::closedir(tasks);
  }
  return found;
}

}  // namespace vexlo_test

#endif
