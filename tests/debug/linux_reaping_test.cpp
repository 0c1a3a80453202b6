// What an attach leaves to the program, in an ordinary one, in one that
// ignores SIGCHLD, and in those that adopt orphans: a child subreaper and
// the first process of a pid namespace (as in a container). The program's
// waitpid(-1) never sees a pid of ours, nothing of ours is left for it to
// reap, and the wait ends with the command, not with the command's child.
#include "debug/platform.hpp"
#include "support/command_writer.hpp"
#include "support/descriptors.hpp"
#include "support/skip_policy.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Exit statuses of a scenario's process.
enum : int {
  passed = 0,
  wrong_answer = 10,
  child_seen = 11,   // the program's waitpid(-1) saw one of ours
  still_there = 12,  // a process or thread of ours was still there after 10 s
  command_not_running = 13,
  mask_changed = 14,  // the attach left the caller's signal mask changed
  no_reaper = 15,     // no thread of ours waits for the middle that stayed
  signal_taken = 16,  // a thread of ours took a signal meant for the program
  no_namespace = 77,  // the kernel refused a new pid namespace
};

// How the program treats its children: as most do; ignoring SIGCHLD, so
// that the kernel reaps them unseen; or adopting orphans.
enum class adopter { none, ignores_sigchld, subreaper, namespace_init };

// The program's own wait for any child, as a program that reaps orphans
// makes it: it must find none.
bool program_sees_no_child() {
  errno = 0;
  return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// Whether `condition` holds within 10 s, asked every 10 ms.
template <typename Condition>
bool within_10_s(Condition condition) {
  for (int tries = 0; tries < 1000; ++tries) {
    if (condition()) return true;
    ::usleep(10000);
  }
  return false;
}

// The pid that the command's child writes to `path`, once it is there; 0
// when none comes within 10 s. It is the pid that /proc shows, in whatever
// pid namespace the command runs.
pid_t sleep_pid_from(std::string const& path) {
  pid_t pid = 0;
  within_10_s([&] {
    std::ifstream(path) >> pid;
    return pid > 0;
  });
  return pid;
}

// Whether the process runs (it has not ended), as /proc shows it.
bool still_running(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::size_t const name_end = text.rfind(')');
  return pid > 0 && name_end != std::string::npos && name_end + 2 < text.size() &&
         text[name_end + 2] != 'Z' && text[name_end + 2] != 'X';
}

// Kills the process that /proc shows as `pid`. kill takes its pid in this
// process's own pid namespace, which /proc's NSpid line gives last.
void end_process(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("NSpid:", 0) == 0)
      ::kill(static_cast<pid_t>(std::stol(line.substr(line.find_last_of(" \t") + 1))), SIGKILL);
}

// The signals that the calling thread blocks, one bit each.
std::string blocked_signals() {
  sigset_t mask;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  std::string bits;
  for (int signal = 1; signal < NSIG; ++signal)
    bits += ::sigismember(&mask, signal) == 1 ? '1' : '0';
  return bits;
}

volatile std::sig_atomic_t usr1_taken = 0;

// Whether a signal sent to the process while the calling thread blocks it
// is left pending, as it must be when every other thread is the library's:
// taken by one of those, the program's handler would run there.
bool process_signal_left_pending() {
  usr1_taken = 0;
  struct sigaction action {};
  action.sa_handler = [](int) { usr1_taken = 1; };
  ::sigaction(SIGUSR1, &action, nullptr);
  sigset_t usr1;
  ::sigemptyset(&usr1);
  ::sigaddset(&usr1, SIGUSR1);
  sigset_t saved;
  ::pthread_sigmask(SIG_BLOCK, &usr1, &saved);
  ::kill(::getpid(), SIGUSR1);
  ::usleep(100000);  // time for a thread that takes it to run the handler
  timespec const now{0, 0};
  bool const pending = ::sigtimedwait(&usr1, nullptr, &now) == SIGUSR1;
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return pending && usr1_taken == 0;
}

struct scenario {
  char const* name;
  char const* command;        // %d: the event's number; DIR: a directory of the test's
  bool signals;               // the answer expected
  bool leaves_sleep_running;  // leaves a sleep running, whose pid it writes to DIR/sleep
};

std::string directory;

// Runs in the program: the attach, then the checks. `adopting`: the
// program takes in orphans, so the middle stays while the command's
// children run, and a thread of ours waits for it.
int attach_and_check(scenario const& s, bool adopting) {
  std::string command = s.command;
  for (std::size_t at; (at = command.find("DIR")) != std::string::npos;)
    command.replace(at, 3, directory);
  vexlo_test::command_writer writer(command);
  std::string const mask = blocked_signals();
  bool const signalled = tavik::debug::platform::native().start_and_wait(writer);
  if (signalled != s.signals) return wrong_answer;
  if (blocked_signals() != mask) return mask_changed;
  if (!program_sees_no_child()) return child_seen;
  if (s.leaves_sleep_running) {
    pid_t const sleep = sleep_pid_from(directory + "/sleep");
    if (!still_running(sleep)) return command_not_running;
    // The reaper names itself once it has started, a moment after the
    // attach returned.
    if (adopting && !within_10_s(vexlo_test::reaper_runs)) return no_reaper;
    if (!process_signal_left_pending()) return signal_taken;
    // Its end need not be waited for: the end of a command's child is what
    // the library must see to, whenever it comes.
    end_process(sleep);
  }
  // Whatever of ours still runs ends; the program sees none of it
  // meanwhile, and none of it is left behind: no child, and no thread of
  // the library's.
  bool seen = false;
  bool const gone = within_10_s([&] {
    seen = !program_sees_no_child();
    return seen || (!vexlo_test::child_present() && !vexlo_test::reaper_runs());
  });
  return seen ? child_seen : gone ? passed : still_there;
}

// Runs the scenario in a child process that treats its children as `how`
// says, and answers its exit status.
int run_adopting(adopter how, scenario const& s) {
  pid_t const child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (how == adopter::subreaper && ::prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL) != 0)
      ::_exit(2);
    if (how == adopter::ignores_sigchld && std::signal(SIGCHLD, SIG_IGN) == SIG_ERR) ::_exit(2);
    bool const adopting = how == adopter::subreaper || how == adopter::namespace_init;
    if (how != adopter::namespace_init) ::_exit(attach_and_check(s, adopting));
    // The next child is the namespace's first process, as `unshare -fp`
    // makes it; it takes the namespace's other processes with it when it ends.
    if (::unshare(CLONE_NEWPID) != 0) ::_exit(no_namespace);
    pid_t const init = ::fork();
    if (init < 0) ::_exit(3);
    if (init == 0) ::_exit(::getpid() == 1 ? attach_and_check(s, adopting) : 4);
    int status = 0;
    if (::waitpid(init, &status, 0) != init || !WIFEXITED(status)) ::_exit(5);
    ::_exit(WEXITSTATUS(status));
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class Adoption : public testing::Test {
 protected:
  void SetUp() override {
    if (vexlo_test::signalless_child_refused()) GTEST_SKIP() << vexlo_test::start_refused;
    char name[] = "/tmp/vexlo_adoption_XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    directory = name;
  }
  void TearDown() override {
    std::remove((directory + "/sleep").c_str());
    ::rmdir(directory.c_str());
  }

  static void check_every_scenario(adopter how) {
    scenario const scenarios[] = {
        {"signals, then runs on a moment", "printf x >&%d; sleep 0.3", true, false},
        // An orphan of the command, taken in by the middle where the
        // program adopts orphans, ends first: the command has not.
        {"an orphan ends before the command signals",
         "(sh -c 'exit 0' &); sleep 0.3; printf x >&%d", true, false},
        {"ends without signalling", "exit 0", false, false},
        // The child reads its own pid as /proc shows it, then sleeps: the
        // answer must come long before it ends.
        {"leaves a child holding the event",
         "(read -r pid rest </proc/self/stat; echo $pid >DIR/sleep; exec sleep 30) & exit 0", false,
         true},
        // The same from a command that left the middle's process group: its
        // end is seen all the same.
        {"leaves a child holding the event from a session of its own",
         "exec setsid /bin/sh -c '(read -r pid rest </proc/self/stat; echo $pid >DIR/sleep; "
         "exec sleep 30) & exit 0'",
         false, true},
    };
    for (scenario const& s : scenarios) {
      SCOPED_TRACE(s.name);
      // A pid left by the scenario before is not this one's.
      std::remove((directory + "/sleep").c_str());
      int const status = run_adopting(how, s);
      if (status == no_namespace) GTEST_SKIP() << "the kernel refuses a new pid namespace";
      EXPECT_EQ(status, passed);
    }
  }
};

TEST_F(Adoption, OrdinaryProgram) { check_every_scenario(adopter::none); }

TEST_F(Adoption, ProgramIgnoringSigchld) { check_every_scenario(adopter::ignores_sigchld); }

TEST_F(Adoption, ChildSubreaper) { check_every_scenario(adopter::subreaper); }

TEST_F(Adoption, FirstProcessOfAPidNamespace) { check_every_scenario(adopter::namespace_init); }

}  // namespace
