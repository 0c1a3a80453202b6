// The POSIX platform behind the attach: the template from TAVIK_JIT_DEBUGGER,
// the pipe as the event, and the command started through /bin/sh.
#include "debug/platform.hpp"
#include "support/environment.hpp"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace tavik::debug;

class Setting : public testing::Test {
 protected:
  void TearDown() override { vexlo_test::set_environment("TAVIK_JIT_DEBUGGER", nullptr); }

  // The bytes read, or "<none>" when the read fails.
  std::string read() {
    unsigned char buffer[command_line_capacity];
    std::memset(buffer, '#', sizeof buffer);
    std::size_t size = 0;
    if (!platform::native().read_debugger_template(buffer, &size)) return "<none>";
    EXPECT_LE(size, sizeof buffer);
    return std::string(reinterpret_cast<char*>(buffer), size);
  }
};

TEST_F(Setting, VariableIsTheTemplateWithItsNulWhenItFits) {
  vexlo_test::set_environment("TAVIK_JIT_DEBUGGER", nullptr);
  EXPECT_EQ(read(), "<none>");

  struct {
    std::string value;
    std::string read;
  } const cases[] = {
      {"", std::string(1, '\0')},
      {"gdb -p %d", std::string("gdb -p %d") + '\0'},
      {std::string(199, 'x'), std::string(199, 'x') + '\0'},
      {std::string(200, 'x'), "<none>"},
      {std::string(4096, 'x'), "<none>"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.value.size());
    vexlo_test::set_environment("TAVIK_JIT_DEBUGGER", c.value.c_str());
    EXPECT_EQ(read(), c.read);
  }
}

// Runs `command` (with %d replaced by the event's number on the command
// line) as the attach would, and answers whether it signalled.
class Started : public testing::Test {
 protected:
  bool run(std::string const& command_template) {
    platform::event e{};
    EXPECT_TRUE(os.create_event(&e));
    std::string command = command_template;
    for (std::size_t at; (at = command.find("%d")) != std::string::npos;)
      command.replace(at, 2, std::to_string(os.signal_value(e)));
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    platform::command started{};
    bool signalled = false;
    if (os.start_command(line.data(), &e, &started)) {
      EXPECT_EQ(e.signal_end, -1) << "our copy of the write end stays open";
      signalled = os.wait_for_attach(e, started);
      os.close_command(&started);
    } else {
      ADD_FAILURE() << "not started: " << command;
    }
    os.close_event(&e);
    return signalled;
  }

  // Starts `command`, which writes to descriptor 3, and answers what it
  // wrote; `*pipe` names the event's pipe as /proc shows it.
  std::string output_of(std::string command, std::string* pipe) {
    platform::event e{};
    EXPECT_TRUE(os.create_event(&e));
    EXPECT_EQ(os.signal_value(e), 3u);
    struct stat read_end;
    EXPECT_EQ(::fstat(static_cast<int>(e.wait_end), &read_end), 0);
    *pipe = "pipe:[" + std::to_string(read_end.st_ino) + "]";
    platform::command started{};
    std::string output;
    if (os.start_command(&command[0], &e, &started)) {
      char chunk[512];
      for (ssize_t got; (got = ::read(static_cast<int>(e.wait_end), chunk, sizeof chunk)) > 0;)
        output.append(chunk, static_cast<std::size_t>(got));
      os.close_command(&started);
    } else {
      ADD_FAILURE() << "not started: " << command;
    }
    os.close_event(&e);
    return output;
  }

  platform::services& os = platform::native();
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

// Descriptors that a program leaves open for its children, low and high,
// stay behind: the command holds the standard three and, at 3, the very pipe
// whose read end this process waits on.
TEST_F(Started, CommandHoldsTheStandardDescriptorsAndTheEventOnly) {
  int const low = ::open("/dev/null", O_RDONLY);  // the lowest free: 3 here
  ASSERT_GE(low, 0);
  int const high = ::fcntl(low, F_DUPFD, 251);
  ASSERT_GE(high, 251);
  for (int fd : {0, 1, 2}) ASSERT_GE(::fcntl(fd, F_GETFD), 0) << "the test needs descriptor " << fd;

  std::string pipe;
  std::string const listing = output_of("exec ls -l /proc/self/fd >&3", &pipe);
  ::close(high);
  ::close(low);

  // "... 3 -> pipe:[1234]": the listing's own directory aside, the command's
  // descriptors and what each refers to.
  std::istringstream lines(listing);
  std::map<int, std::string> held;
  for (std::string line; std::getline(lines, line);) {
    std::size_t const arrow = line.find(" -> ");
    if (arrow == std::string::npos) continue;
    std::size_t const name = line.rfind(' ', arrow - 1) + 1;
    std::string const target = line.substr(arrow + 4);
    bool const own_directory = target.compare(0, 6, "/proc/") == 0 && target.size() > 3 &&
                               target.compare(target.size() - 3, 3, "/fd") == 0;
    if (!own_directory) held[std::atoi(line.c_str() + name)] = target;
  }
  std::set<int> numbers;
  for (auto const& fd : held) numbers.insert(fd.first);
  EXPECT_EQ(numbers, (std::set<int>{0, 1, 2, 3})) << listing;
  EXPECT_EQ(held[3], pipe) << listing;
  EXPECT_EQ(held[1], pipe) << "the listing's own redirection\n" << listing;
}

// The start's own pipes take the lowest free descriptors. With the standard
// ones closed they lie where the event has to go; it still arrives at 3 and
// signals. Each case runs in a child process, whose descriptors it may close.
TEST_F(Started, EventReachesDescriptorThreeWhateverLiesThere) {
  struct situation {
    char const* name;
    std::vector<int> closed;
  } const situations[] = {
      {"standard descriptors open", {}},
      {"standard input closed: the write end at 3", {0}},
      {"all three closed: the start's own pipes at 2 and 3", {0, 1, 2}},
      {"standard error closed", {2}},
  };
  for (situation const& s : situations) {
    SCOPED_TRACE(s.name);
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int fd : s.closed) ::close(fd);
      bool const signalled = run("printf x >&%d");
      ::_exit(signalled && !testing::Test::HasFailure() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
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
