// The Linux trace in real processes: it reads local files only, whatever
// the environment names, and a fork in the middle of a lookup leaves the
// child a symbolizer that works.
#include "support/skip_policy.hpp"

#include <tavik/throw_site.hpp>
#include <tavik/vexlo_main.hpp>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifndef VEXLO_STRIPPED_CHILD
#  error "VEXLO_STRIPPED_CHILD names the program that throws through stripped modules"
#endif

extern char** environ;

namespace {

// Long past what a trace takes; a child still running then waits for
// something that never comes, and is killed.
constexpr int deadline_ms = 60000;

long long now_ms() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

struct child_run {
  std::string output;
  int status = -1;  // the wait status; -1: killed at the deadline
};

// Runs the stripped modules' program (or its copy at `program`, started
// with `name` as its argv[0]) with this environment and `added` besides,
// reading its standard output until it ends.
child_run run_child(std::vector<std::string> const& added,
                    std::string const& program = VEXLO_STRIPPED_CHILD,
                    std::string const& name = VEXLO_STRIPPED_CHILD) {
  std::vector<std::string> environment(added);
  for (char** e = environ; *e; ++e) environment.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(&e[0]);
  envp.push_back(nullptr);
  std::vector<std::string> arguments{name};
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(&a[0]);
  argv.push_back(nullptr);

  child_run run;
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int const spawned =
      ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return run;
  }
  long long const end = now_ms() + deadline_ms;
  bool killed = false;
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    long long const left = end - now_ms();
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) == 0) {
      ::kill(pid, SIGKILL);
      killed = true;
      break;
    }
    char block[4096];
    ssize_t const got = ::read(out[0], block, sizeof block);
    if (got <= 0) break;
    run.output.append(block, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = killed ? -1 : status;
  return run;
}

// A TCP port on the loopback that takes connections into its queue and
// never answers one: a debuginfod server that does not answer.
class silent_server {
 public:
  silent_server() {
    // Never waited on: the queue is read after the child has ended.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
  }
  ~silent_server() {
    if (fd_ >= 0) ::close(fd_);
  }
  silent_server(silent_server const&) = delete;
  silent_server& operator=(silent_server const&) = delete;

  int port() const { return port_; }

  // The connections made to it so far, each taken from the queue.
  int connections() {
    int count = 0;
    for (;;) {
      int const c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) break;
      ::close(c);
      ++count;
    }
    return count;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(LocalDebugInfo, TheTraceAsksNoServerWhateverTheEnvironmentNames) {
  if (vexlo_test::program_start_refused()) GTEST_SKIP() << vexlo_test::start_of_a_program_refused;
  silent_server server;
  ASSERT_NE(server.port(), 0);
  char cache[] = "/tmp/vexlo-debuginfod-cache-XXXXXX";
  ASSERT_NE(::mkdtemp(cache), nullptr);
  std::string const url = "http://127.0.0.1:" + std::to_string(server.port());
  child_run const run =
      run_child({"TAVIK_VEXLO_TRACE=yes", "DEBUGINFOD_URLS=" + url + " " + url + "/more",
                 "DEBUGINFOD_CACHE_PATH=" + std::string(cache), "DEBUGINFOD_TIMEOUT=600"});
  ::rmdir(cache);
  ASSERT_NE(run.status, -1) << "the child waited past the deadline:\n" << run.output;
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 200) << run.output;
  // The whole report: the module with a debug file by its functions and
  // lines, which its stripped file no longer holds, the other by its
  // export at least, and the program's own frames past both.
  auto const has = [&run](std::string const& text) {
    return run.output.find(text) != std::string::npos;
  };
  EXPECT_TRUE(has("**** thrown from:\n")) << run.output;
  EXPECT_TRUE(has(" in (anonymous namespace)::passes_on(int (*)(int), int) at ")) << run.output;
  EXPECT_TRUE(has("stripped_module.cpp:")) << run.output;
  EXPECT_TRUE(has("libvexlo_stripped_without_debug_file.so+0x")) << run.output;
  EXPECT_TRUE(has(" in vexlo_stripped_without_debug_file\n")) << run.output;
  EXPECT_TRUE(has(" in (anonymous namespace)::run(int, char**)")) << run.output;
  EXPECT_TRUE(has("\ndebuginfod client: not mapped\n")) << run.output;
  EXPECT_EQ(server.connections(), 0);
}

// A program started with an empty argv[0] is named in its frames by the
// file it runs from, whose path may be longer than the module's name holds:
// then the path is cut first, at 255 characters. Its copies have paths of
// 255 and 300 characters, the longer one in a folder of its own.
TEST(ProgramName, AnEmptyArgvZeroNamesTheProgramByItsFile) {
  if (vexlo_test::program_start_refused()) GTEST_SKIP() << vexlo_test::start_of_a_program_refused;
  char folder[] = "/tmp/vexlo_program_name_XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  std::string const inner = std::string(folder) + "/" + std::string(60, 'd');
  ASSERT_EQ(::mkdir(inner.c_str(), 0700), 0);
  for (std::string const& directory : {std::string(folder), inner}) {
    std::size_t const length = directory == inner ? 300 : 255;
    SCOPED_TRACE(length);
    std::string const start = directory + "/vexlo_stripped_child_";
    std::string const copy = start + std::string(length - start.size(), 'x');
    std::string const command = "cp '" VEXLO_STRIPPED_CHILD "' '" + copy + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    child_run const run = run_child({"TAVIK_VEXLO_TRACE=yes"}, copy, "");
    std::remove(copy.c_str());
    ASSERT_NE(run.status, -1) << "the child waited past the deadline:\n" << run.output;
    std::string const cut = copy.substr(0, 255);
    std::string const shown = " " + cut.substr(cut.rfind('/') + 1) + "+0x";
    EXPECT_NE(run.output.find(shown), std::string::npos) << shown << "\n" << run.output;
  }
  ::rmdir(inner.c_str());
  ::rmdir(folder);
}

// Fails under vexlo_main, which writes its trace.
int failing_main(int, char**) {
  std::string const text = "eighty";
  return std::stoi(text);
}

TEST(ForkWhileDescribing, EachChildWritesItsTraceAndEnds) {
  std::atomic<bool> stop{false};
  // Describes frames without a pause, so that a fork comes most likely in
  // the middle of a lookup.
  std::thread describer([&stop] {
    void const* const frames[] = {
        reinterpret_cast<char const*>(&failing_main) + 8,
        reinterpret_cast<char const*>(&tavik::find_throw_site) + 8,
        reinterpret_cast<char const*>(&std::strlen) + 8,
    };
    char text[1024];
    while (!stop.load()) {
      for (void const* f : frames) tavik::describe_frame(f, text, sizeof text);
    }
  });
  char trace[] = "TAVIK_VEXLO_TRACE=yes";
  ::putenv(trace);
  constexpr int children = 20;
  std::vector<pid_t> pids;
  for (int i = 0; i < children; ++i) {
    pid_t const pid = ::fork();
    if (pid == 0) {
      int const null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      char name[] = "forked";
      char* argv[] = {name, nullptr};
      ::_exit(tavik::vexlo_main(&failing_main, 1, argv));
    }
    if (pid > 0) pids.push_back(pid);
    ::usleep(1000);
  }
  stop = true;
  describer.join();
  ::unsetenv("TAVIK_VEXLO_TRACE");
  ASSERT_EQ(pids.size(), static_cast<std::size_t>(children));

  long long const end = now_ms() + deadline_ms;
  int hung = 0;
  for (pid_t pid : pids) {
    int status = 0;
    pid_t got = 0;
    while ((got = ::waitpid(pid, &status, WNOHANG)) == 0 && now_ms() < end) ::usleep(10000);
    if (got == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ++hung;
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 200) << "status " << status;
  }
  EXPECT_EQ(hung, 0) << "children that never ended";
}

}  // namespace
