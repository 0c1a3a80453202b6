// The Linux platform behind the attach: the template from TAVIK_JIT_DEBUGGER,
// the pipe as the event, and the command started through /bin/sh.
#include "debug/platform.hpp"
#include "debug/start_linux.hpp"
#include "support/command_writer.hpp"
#include "support/descriptors.hpp"
#include "support/environment.hpp"
#include "support/failing_exec.hpp"
#include "support/skip_policy.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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

// Runs an attach whose command is `command_template` (with %d replaced by
// the event's number on the command line), and answers whether it
// signalled.
class Started : public testing::Test {
 protected:
  void SetUp() override {
    if (vexlo_test::signalless_child_refused()) GTEST_SKIP() << vexlo_test::start_refused;
  }

  static std::set<int> open_descriptors() { return vexlo_test::open_descriptors(); }

  // Also checks that the attach leaves no descriptor behind. The writer
  // leaves a stale EINTR in errno, which neither the start nor the wait may
  // take for an interruption: nothing waits on it for ever, nothing gives
  // up on it.
  bool run(std::string const& command_template, int stale_errno = EINTR) {
    std::set<int> const before = open_descriptors();
    vexlo_test::command_writer writer(command_template);
    writer.stale_errno = stale_errno;
    bool const signalled = platform::native().start_and_wait(writer);
    EXPECT_EQ(writer.writes, 1);
    EXPECT_EQ(open_descriptors(), before);
    return signalled;
  }

  // Starts `command`, which writes to descriptor 3, and answers what it
  // wrote; `*pipe` names the event's pipe as /proc shows it.
  static std::string output_of(
      std::string command, std::string* pipe,
      std::function<void()> const& after_the_event = [] {}) {
    after_the_event();
    std::set<int> const before_the_start = open_descriptors();
    platform::shell_start shell;
    std::string output;
    if (shell.start(&command[0])) {
      int const wait_end = shell.event();
      // The read end and the socket to the middle: the write end never
      // lives in this process.
      std::set<int> added = open_descriptors();
      for (int fd : before_the_start) added.erase(fd);
      EXPECT_EQ(added.size(), 2u);
      EXPECT_EQ(added.count(wait_end), 1u);
      for (int fd : added) {
        struct stat held;
        EXPECT_EQ(::fstat(fd, &held), 0);
        EXPECT_TRUE(fd == wait_end ? S_ISFIFO(held.st_mode) : S_ISSOCK(held.st_mode)) << fd;
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0)
            << "a command started meanwhile would inherit " << fd;
      }
      struct stat read_end;
      EXPECT_EQ(::fstat(wait_end, &read_end), 0);
      *pipe = "pipe:[" + std::to_string(read_end.st_ino) + "]";
      char chunk[512];
      for (ssize_t got; (got = ::read(wait_end, chunk, sizeof chunk)) > 0;)
        output.append(chunk, static_cast<std::size_t>(got));
    } else {
      ADD_FAILURE() << "not started: " << command;
      EXPECT_EQ(shell.event(), -1);
    }
    return output;
  }
};

TEST_F(Started, CommandThatWritesToTheDescriptorSignals) {
  EXPECT_TRUE(run(": ; printf x >&%d"));
  EXPECT_TRUE(run("printf 'more than one byte' >&%d"));
}

TEST_F(Started, CommandThatEndsWithoutSignallingIsNoticed) {
  EXPECT_FALSE(run("exit 0"));
  EXPECT_FALSE(run("exit 3"));
  EXPECT_FALSE(run("/nonexistent/debugger %d"));
}

// The wait ends with the command: a child that it leaves running with the
// event's write end holds no call, whatever that child writes later, and
// whatever errno the caller left.
TEST_F(Started, ChildOfTheCommandThatSignalsAfterTheCommandEndedIsNotAwaited) {
  for (int const stale : {EINTR, 0}) {
    SCOPED_TRACE(stale);
    EXPECT_FALSE(run("(sleep 1; printf x >&%d) & exit 0", stale));
  }
}

// Descriptors that a program leaves open for its children, low and high,
// stay behind: the command holds the standard three and, at 3, the very pipe
// whose read end this process waits on.
// "... 3 -> pipe:[1234]": the listing's own directory aside, the command's
// descriptors and what each refers to.
std::map<int, std::string> held_descriptors(std::string const& listing) {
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
  return held;
}

std::set<int> numbers_of(std::map<int, std::string> const& held) {
  std::set<int> numbers;
  for (auto const& fd : held) numbers.insert(fd.first);
  return numbers;
}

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

  std::map<int, std::string> held = held_descriptors(listing);
  EXPECT_EQ(numbers_of(held), (std::set<int>{0, 1, 2, 3})) << listing;
  EXPECT_EQ(held[3], pipe) << listing;
  EXPECT_EQ(held[1], pipe) << "the listing's own redirection\n" << listing;
}

// The shell knows itself by its path, as a shell started by name would.
TEST_F(Started, ShellIsNamedByItsPath) {
  std::string pipe;
  EXPECT_EQ(output_of("printf %s \"$0\" >&3", &pipe), "/bin/sh");
}

// The start's own pipes may land in holes among descriptors that a program
// leaves open for its children; those right beside them go too, on both
// sides of the exec report that the command keeps until its exec.
TEST_F(Started, CommandHoldsNothingBesideTheStartsOwnPipes) {
  struct {
    char const* name;
    std::vector<int> holes;  // among 21 inheritable descriptors above the event
  } const layouts[] = {
      {"two holes", {5, 10}},
      {"every other one: each of the start's descriptors between two of ours",
       {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}},
  };
  for (auto const& layout : layouts) {
    SCOPED_TRACE(layout.name);
    std::vector<int> block;
    std::string pipe;
    std::string const listing = output_of("exec ls -l /proc/self/fd >&3", &pipe, [&] {
      for (int i = 0; i < 21; ++i) block.push_back(::open("/dev/null", O_RDONLY));
      for (int hole : layout.holes) ::close(block[static_cast<std::size_t>(hole)]);
    });
    for (std::size_t i = 0; i < block.size(); ++i)
      if (std::find(layout.holes.begin(), layout.holes.end(), static_cast<int>(i)) ==
          layout.holes.end())
        ::close(block[i]);
    EXPECT_EQ(numbers_of(held_descriptors(listing)), (std::set<int>{0, 1, 2, 3})) << listing;
  }
}

// The start's own pipes take the lowest free descriptors. With the standard
// ones closed they lie where the event has to go; it still arrives at 3 and
// signals, the command's end is still seen, and a failed exec is still
// reported. Each case runs in a child process, whose descriptors and
// environment it may change.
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
  // The start must hear of an exec that fails wherever its pipes lie.
  for (bool const exec_fails : {false, true}) {
    if (exec_fails && !vexlo_test::failing_exec_shown()) continue;
    for (situation const& s : situations) {
      SCOPED_TRACE(std::string(s.name) + (exec_fails ? ", the exec failing" : ""));
      pid_t const child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (exec_fails) vexlo_test::make_execs_fail();
        // Whatever the test's runner left open above the standard three
        // goes, so that the situation is the one named.
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);
        for (int fd : s.closed) ::close(fd);
        bool ok;
        if (exec_fails) {
          std::set<int> const before = open_descriptors();
          char command[] = "printf x >&3";
          platform::shell_start shell;
          ok = !shell.start(command) && shell.event() == -1;
          ok = ok && open_descriptors() == before;
        } else {
          ok = run("printf x >&%d");
          // The command's end is seen wherever the watch of the middle's
          // children lies: a child left holding the event is not awaited.
          ok = ok && !run("(sleep 1; printf x >&%d) & exit 0");
          // Nothing of the start's own reaches the command, wherever it lay:
          // it holds the standard descriptors still open, the event at 3,
          // and at 1 the listing's own redirection.
          std::string pipe;
          std::string const listing = output_of("exec ls -l /proc/self/fd >&3", &pipe);
          std::set<int> expected{1, 3};
          for (int fd : {0, 2})
            if (std::find(s.closed.begin(), s.closed.end(), fd) == s.closed.end())
              expected.insert(fd);
          EXPECT_EQ(numbers_of(held_descriptors(listing)), expected) << listing;
        }
        ::_exit(ok && !testing::Test::HasFailure() ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
  }
}

// From here on this process's kernel refuses close_range, as kernels before
// 5.9 do (ENOSYS): a seccomp filter, which every child inherits.
bool refuse_close_range() {
#if defined(SYS_close_range)
  sock_filter program[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_close_range, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog const filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1UL, 0UL, 0UL, 0UL) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
#else
  return true;  // the start has no close_range to call either
#endif
}

// Where the kernel cannot close a range, the command closes descriptor
// after descriptor up to the descriptor limit, keeping the exec report; a
// descriptor above a limit lowered after it was opened needs close_range.
// Either way the command holds nothing of ours, and a failed exec is still
// reported. Each case runs in a child process, with descriptors, a limit
// and a kernel of its own.
TEST_F(Started, CommandHoldsNothingElseWhateverTheKernelAndTheLimit) {
  struct situation {
    char const* name;
    bool close_range_refused;
    std::vector<int> open;  // inheritable descriptors, opened first
    int limit;              // the soft descriptor limit, set next
  } const situations[] = {
      {"close_range refused, the loop up to the limit", true, {4, 7, 1999, 2046, 2047}, 2048},
      {"close_range refused, a limit above the usual 1024", true, {1023, 1024, 3000}, 3001},
      {"descriptors above a lowered limit", false, {100, 1000}, 64},
  };
  for (bool const exec_fails : {false, true}) {
    if (exec_fails && !vexlo_test::failing_exec_shown()) continue;
    for (situation const& s : situations) {
      SCOPED_TRACE(std::string(s.name) + (exec_fails ? ", the exec failing" : ""));
      int const highest = *std::max_element(s.open.begin(), s.open.end());
      rlimit limit;
      ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
      ASSERT_TRUE(limit.rlim_max == RLIM_INFINITY ||
                  limit.rlim_max > static_cast<rlim_t>(std::max<int>(highest, s.limit)))
          << "the case needs a hard descriptor limit above " << std::max<int>(highest, s.limit);
      pid_t const child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (exec_fails) vexlo_test::make_execs_fail();
        limit.rlim_cur = static_cast<rlim_t>(std::max<int>(highest + 1, s.limit));
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(2);
        for (int fd : s.open)
          if (::dup2(0, fd) != fd) ::_exit(3);
        limit.rlim_cur = static_cast<rlim_t>(s.limit);
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(4);
        if (s.close_range_refused && !refuse_close_range()) ::_exit(5);
        bool ok = true;
        if (exec_fails) {
          char command[] = "printf x >&3";
          platform::shell_start shell;
          ok = !shell.start(command) && shell.event() == -1;
        } else {
          std::string pipe;
          std::string const listing = output_of("exec ls -l /proc/self/fd >&3", &pipe);
          EXPECT_EQ(numbers_of(held_descriptors(listing)), (std::set<int>{0, 1, 2, 3})) << listing;
        }
        ::_exit(ok && !testing::Test::HasFailure() ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
  }
}

// Runs `body` in a child process and answers its exit status; the child's
// own failures show there, as a status other than 0.
int in_child(void (*body)(int report_fd), std::string* reported) {
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  pid_t const child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    body(report[1]);
    ::_exit(testing::Test::HasFailure() ? 1 : 0);
  }
  ::close(report[1]);
  char chunk[256];
  for (ssize_t got; (got = ::read(report[0], chunk, sizeof chunk)) > 0;)
    reported->append(chunk, static_cast<std::size_t>(got));
  ::close(report[0]);
  int status = -1;
  ::waitpid(child, &status, 0);
  return status;
}

// A start while the same one still runs is refused and changes nothing:
// the first command's event and wait stay as they were.
TEST_F(Started, ASecondStartOfTheSameOneIsRefused) {
  platform::shell_start shell;
  char first[] = "printf x >&3";
  char second[] = "exit 0";
  ASSERT_TRUE(shell.start(first));
  int const event = shell.event();
  std::set<int> const open_before = open_descriptors();
  EXPECT_FALSE(shell.start(second));
  EXPECT_EQ(shell.event(), event);
  EXPECT_EQ(open_descriptors(), open_before);
  EXPECT_TRUE(shell.wait_for_signal());
}

// A start that never ran waits for nothing: its wait answers false at
// once, and its end leaves the program's own children to the program, a
// signalless one too (the kind a wait for the start's middle looks for).
TEST_F(Started, AStartThatNeverRanWaitsForNothing) {
  EXPECT_FALSE(platform::shell_start().wait_for_signal());
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  pid_t const child = static_cast<pid_t>(::syscall(SYS_clone, 0L, 0L, 0L, 0L, 0L));
  if (child == 0) {
    char go;
    ::syscall(SYS_read, gate[0], &go, 1);
    ::syscall(SYS_exit_group, 0);
  }
  ASSERT_GT(child, 0);
  { platform::shell_start const unused; }
  char const go = 1;
  EXPECT_EQ(::write(gate[1], &go, 1), 1);
  EXPECT_EQ(::waitpid(child, nullptr, __WCLONE), child);
  ::close(gate[0]);
  ::close(gate[1]);
}

// The start forks twice; only the caller comes back from it. Every process
// that runs on in this program after the start says so on the pipe.
TEST_F(Started, OnlyTheCallerComesBackFromTheStart) {
  std::string said;
  int const status = in_child(
      [](int report_fd) {
        vexlo_test::command_writer writer("printf x >&%d");
        bool const signalled = platform::native().start_and_wait(writer);
        std::string const line = "back in " + std::to_string(::getpid()) +
                                 (signalled ? " signalled\n" : " not signalled\n");
        ::write(report_fd, line.data(), line.size());
        ::_exit(0);
      },
      &said);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find(" signalled\n"), std::string::npos) << said;
}

// A program may take signals without SA_RESTART: every blocking call of the
// start and the wait is then interrupted, many times over, and goes on.
TEST_F(Started, SignalsDuringTheStartAndTheWaitChangeNothing) {
  struct sigaction ticks {};
  ticks.sa_handler = [](int) {};
  sigemptyset(&ticks.sa_mask);
  ASSERT_EQ(::sigaction(SIGALRM, &ticks, nullptr), 0);
  itimerval every_millisecond{{0, 1000}, {0, 1000}};
  ASSERT_EQ(::setitimer(ITIMER_REAL, &every_millisecond, nullptr), 0);
  bool const signalled = run("sleep 0.2; printf x >&%d");
  itimerval const stop{};
  ::setitimer(ITIMER_REAL, &stop, nullptr);
  // The handler stays: a tick raised before the stop may still be on its
  // way (valgrind delivers signals late), and the default action would end
  // the test program.
  EXPECT_TRUE(signalled);
  EXPECT_FALSE(vexlo_test::child_left_to_reap());
}

// The start and the wait hold cancellation off while they let go of what
// they made, and give the caller back the state it had, on or off.
TEST_F(Started, TheCallersCancellationStateIsKept) {
  for (int const state : {PTHREAD_CANCEL_DISABLE, PTHREAD_CANCEL_ENABLE}) {
    SCOPED_TRACE(state);
    int after = -1;
    std::thread([&] {
      int before = 0;
      ASSERT_EQ(::pthread_setcancelstate(state, &before), 0);
      EXPECT_TRUE(run("printf x >&%d"));
      EXPECT_FALSE(run("exit 0"));
      ASSERT_EQ(::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &after), 0);
    }).join();
    EXPECT_EQ(after, state);
  }
}

// Whether the thread `tid` of this process sleeps in poll, as the wait for
// the event does, by the system call that /proc shows it in.
bool sleeps_in_poll(pid_t tid) {
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  file >> number;
#ifdef SYS_poll
  if (number == SYS_poll) return true;
#endif
  return number == SYS_ppoll;
}

// A signal that interrupts the wait leaves EINTR in errno. When the command
// then ends without a signal while its child holds the event, the answer
// comes at once: that EINTR is no interruption of the last look at the
// event, which finds nothing there.
TEST_F(Started, AnInterruptedWaitThenAnEndWithoutASignalIsAnsweredAtOnce) {
  struct sigaction interrupt {};
  interrupt.sa_handler = [](int) {};
  sigemptyset(&interrupt.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &interrupt, nullptr), 0);
  char name[] = "/tmp/vexlo_interrupted_XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  std::string const directory = name;
  std::string const fifo = directory + "/go";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The child says it is ready once its pid is written.
  std::string const command = "(read -r pid rest </proc/self/stat; echo $pid >" + directory +
                              "/sleep; echo >" + directory +
                              "/ready; exec sleep 30) & read -r x <" + fifo;
  std::atomic<pid_t> waiter{0};
  bool signalled = true;
  std::thread waiting([&] {
    waiter = static_cast<pid_t>(::syscall(SYS_gettid));
    signalled = run(command);
  });
  for (int tries = 0; tries < 1000 && !std::ifstream(directory + "/ready"); ++tries)
    ::usleep(10000);
  for (int interruptions = 0, tries = 0; interruptions < 3 && tries < 1000; ++tries) {
    if (sleeps_in_poll(waiter)) {
      ::pthread_kill(waiting.native_handle(), SIGUSR1);
      ++interruptions;
    }
    ::usleep(10000);
  }
  // The command reads the fifo once it runs; a command that never came
  // holds nothing here.
  for (int tries = 0; tries < 1000; ++tries) {
    int const go = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (go >= 0) {
      EXPECT_EQ(::write(go, "go\n", 3), 3);
      ::close(go);
      break;
    }
    ::usleep(10000);
  }
  waiting.join();
  EXPECT_FALSE(signalled);
  pid_t sleep_pid = 0;
  std::ifstream(directory + "/sleep") >> sleep_pid;
  ASSERT_GT(sleep_pid, 0);
  // Still running: not ended, not even a zombie that nobody reaped yet.
  std::string stat;
  std::getline(std::ifstream("/proc/" + std::to_string(sleep_pid) + "/stat"), stat);
  std::size_t const state = stat.rfind(')') + 2;
  ASSERT_LT(state, stat.size());
  EXPECT_TRUE(stat[state] != 'Z' && stat[state] != 'X')
      << "the answer waited for the command's child";
  ::kill(sleep_pid, SIGKILL);
  for (char const* file : {"/sleep", "/ready", "/go"}) std::remove((directory + file).c_str());
  ::rmdir(name);
}

// With room for only so many new descriptors, the start's socket pair or
// the middle process's pipes cannot all be made: nothing is started, the
// answer is false, and nothing of either is left open. Each limit runs in a child, alone with its
// descriptors.
TEST_F(Started, RefusedPipesStartNothingAndLeakNothing) {
  // The start takes two descriptors for its socket pair, of which the
  // middle keeps one and needs six more for its three pipes.
  char const* const expected[] = {"refused", "refused", "refused", "refused",
                                  "refused", "refused", "refused", "started"};
  for (int room = 0; room <= 7; ++room) {
    SCOPED_TRACE(std::to_string(room) + " free descriptors");
    static int free_descriptors;
    free_descriptors = room;
    std::string said;
    int const status = in_child(
        [](int report_fd) {
          // Alone with the standard descriptors and the report at 3, so that
          // the limit counts what the event and the start open.
          for (int fd = 3; fd < 1024; ++fd)
            if (fd != report_fd) ::close(fd);
          if (report_fd != 3 && (::dup3(report_fd, 3, O_CLOEXEC) != 3 || ::close(report_fd) != 0))
            ::_exit(2);
          rlimit limit;
          ::getrlimit(RLIMIT_NOFILE, &limit);
          limit.rlim_cur = static_cast<rlim_t>(4 + free_descriptors);
          if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(4);
          // The command inherits the limit: it must not need a descriptor.
          char command[] = ":";
          bool began;
          {
            platform::shell_start shell;
            began = shell.start(command);
          }
          std::string const outcome = began ? "started" : "refused";
          int still_open = 0;
          for (int fd = 4; fd < 64; ++fd) still_open += ::fcntl(fd, F_GETFD) >= 0;
          std::string const line = outcome + ", " + std::to_string(still_open) + " more open\n";
          ::write(3, line.data(), line.size());
          ::_exit(0);
        },
        &said);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(said, std::string(expected[room]) + ", 0 more open\n");
  }
}

// The command runs in a grandchild: once the start returns, this process has
// no child to reap, now or later.
TEST_F(Started, LeavesNoChildBehind) {
  EXPECT_TRUE(run("printf x >&%d; sleep 1"));
  EXPECT_FALSE(vexlo_test::child_left_to_reap());
}

}  // namespace
