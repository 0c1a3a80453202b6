// The POSIX stand-ins behind the attach: the setting from TAVIK_JIT_DEBUGGER,
// the pipe as the event, and the command started through /bin/sh.
#include "debug/entry_points.hpp"
#include "debug/platform.hpp"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace tavik::debug;

class Setting : public testing::Test {
 protected:
  void TearDown() override { ::unsetenv("TAVIK_JIT_DEBUGGER"); }

  // Opens the AeDebug key, queries "Debugger" into a 200-byte buffer, closes.
  long query(std::uint32_t* size, std::string* value) {
    platform::key_handle key = nullptr;
    long status =
        found.reg_open_key(platform::local_machine_key(),
                           "Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug", &key);
    if (status != platform::reg_success) return status;
    unsigned char buffer[200];
    std::memset(buffer, '#', sizeof buffer);
    *size = sizeof buffer;
    std::uint32_t type = 0;
    status = found.reg_query_value_ex(key, "Debugger", nullptr, &type, buffer, size);
    if (status == platform::reg_success) {
      EXPECT_EQ(type, platform::reg_sz);
      value->assign(reinterpret_cast<char*>(buffer), *size);
    }
    EXPECT_EQ(found.reg_close_key(key), platform::reg_success);
    return status;
  }

  entry_points const found = resolve_entry_points(platform::native());
};

TEST_F(Setting, VariableStandsInForTheRegistryValue) {
  ASSERT_NE(found.reg_open_key, nullptr);
  ASSERT_NE(found.reg_query_value_ex, nullptr);
  ASSERT_NE(found.reg_close_key, nullptr);
  std::uint32_t size = 0;
  std::string value;

  ::unsetenv("TAVIK_JIT_DEBUGGER");
  EXPECT_EQ(query(&size, &value), platform::reg_file_not_found);

  std::string const most(199, 'x');
  ::setenv("TAVIK_JIT_DEBUGGER", most.c_str(), 1);
  EXPECT_EQ(query(&size, &value), platform::reg_success);
  EXPECT_EQ(size, 200u);
  EXPECT_EQ(value, most + '\0');

  ::setenv("TAVIK_JIT_DEBUGGER", (most + "x").c_str(), 1);
  EXPECT_EQ(query(&size, &value), platform::reg_more_data);
  EXPECT_EQ(size, 201u);
}

TEST_F(Setting, OnlyTheAeDebugKeyAndValueExist) {
  platform::key_handle key = nullptr;
  EXPECT_EQ(found.reg_open_key(platform::local_machine_key(), "Software\\Other", &key),
            platform::reg_file_not_found);
  EXPECT_EQ(
      found.reg_open_key(nullptr, "Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug", &key),
      platform::reg_file_not_found);
  // Key and value names are not case-sensitive, as in the registry.
  ASSERT_EQ(found.reg_open_key(platform::local_machine_key(),
                               "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\aedebug", &key),
            platform::reg_success);
  ::setenv("TAVIK_JIT_DEBUGGER", "dbg", 1);
  unsigned char buffer[8];
  std::uint32_t size = sizeof buffer;
  std::uint32_t type = 0;
  EXPECT_EQ(found.reg_query_value_ex(key, "debugger", nullptr, &type, buffer, &size),
            platform::reg_success);
  EXPECT_EQ(found.reg_query_value_ex(key, "Auto", nullptr, &type, buffer, &size),
            platform::reg_file_not_found);
  EXPECT_EQ(found.reg_close_key(key), platform::reg_success);
  int other;
  EXPECT_EQ(found.reg_close_key(&other), platform::reg_invalid_handle);
}

// Runs `command` (with %d replaced by the event's descriptor) as the attach
// would, and answers whether it signalled.
class Started : public testing::Test {
 protected:
  bool run(std::string const& command_template) {
    platform::event e{};
    EXPECT_TRUE(os.create_event(&e));
    std::string command = command_template;
    for (std::size_t at; (at = command.find("%d")) != std::string::npos;)
      command.replace(at, 2, std::to_string(e.signal_end));
    signal_end = static_cast<int>(e.signal_end);
    wait_end = static_cast<int>(e.wait_end);
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    platform::process started{};
    bool signalled = false;
    if (os.start_process(line.data(), &e, &started)) {
      EXPECT_EQ(e.signal_end, -1) << "our copy of the write end stays open";
      signalled = os.wait_for_attach(e, started);
      os.close_process(&started);
    } else {
      ADD_FAILURE() << "not started: " << command;
    }
    os.close_event(&e);
    return signalled;
  }

  // The descriptors of this process that a started program would inherit.
  static std::set<int> inheritable_descriptors() {
    std::set<int> fds;
    DIR* dir = ::opendir("/proc/self/fd");
    int const own = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
      int const fd = std::atoi(entry->d_name);
      if (entry->d_name[0] == '.' || fd == own) continue;
      int const flags = ::fcntl(fd, F_GETFD);
      if (flags >= 0 && !(flags & FD_CLOEXEC)) fds.insert(fd);
    }
    ::closedir(dir);
    return fds;
  }

  platform::services const& os = platform::native();
  int signal_end = -1;
  int wait_end = -1;
};

TEST_F(Started, CommandThatWritesToTheDescriptorSignals) { EXPECT_TRUE(run(": ; printf x >&%d")); }

TEST_F(Started, CommandThatEndsWithoutSignallingIsNoticed) {
  EXPECT_FALSE(run("exit 0"));
  EXPECT_FALSE(run("exit 3"));
  EXPECT_FALSE(run("/nonexistent/debugger %d"));
}

// End-of-file comes only when the command's children are gone too, so a
// debugger that the command leaves running may still signal.
TEST_F(Started, ChildOfTheCommandMaySignalAfterTheCommandEnded) {
  EXPECT_TRUE(run("(sleep 1; printf x >&%d) & exit 0"));
}

// The command lists its own descriptors into the pipe: apart from what this
// process already let every child inherit, only the write end is there (and
// the listing's own directory).
TEST_F(Started, CommandInheritsTheWriteEndAndNothingElseOfOurs) {
  std::set<int> const ours_before = inheritable_descriptors();
  platform::event e{};
  ASSERT_TRUE(os.create_event(&e));
  int const write_end = static_cast<int>(e.signal_end);
  int const read_end = static_cast<int>(e.wait_end);
  std::string command = "exec ls -l /proc/self/fd >&" + std::to_string(write_end);
  platform::process started{};
  ASSERT_TRUE(os.start_process(&command[0], &e, &started));
  std::string listing;
  char chunk[512];
  for (ssize_t got; (got = ::read(read_end, chunk, sizeof chunk)) > 0;) listing.append(chunk, got);
  os.close_process(&started);
  os.close_event(&e);

  std::istringstream lines(listing);
  std::set<int> inherited;
  for (std::string line; std::getline(lines, line);) {
    std::size_t const arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    std::size_t const name = line.rfind(' ', arrow - 1) + 1;
    int const fd = std::atoi(line.c_str() + name);
    bool const own_directory = line.compare(arrow + 4, 6, "/proc/") == 0 && line.size() > 3 &&
                               line.compare(line.size() - 3, 3, "/fd") == 0;
    if (!own_directory) inherited.insert(fd);
  }
  EXPECT_EQ(inherited.count(write_end), 1u) << listing;
  EXPECT_EQ(inherited.count(read_end), 0u) << listing;
  for (int fd : inherited) {
    if (fd != write_end && fd != 1) EXPECT_EQ(ours_before.count(fd), 1u) << listing;
  }
}

// The command runs in a grandchild: once the start returns, this process has
// no child to reap, now or later.
TEST_F(Started, LeavesNoChildBehind) {
  EXPECT_TRUE(run("printf x >&%d; sleep 1"));
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
