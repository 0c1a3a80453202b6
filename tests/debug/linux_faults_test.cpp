// The Linux platform under faults that a real run meets only by chance.
// This program puts its own open(), read(), write(), close() and poll()
// before the C library's: to see the flags that the status file is opened
// with, to hand the debugger query interrupted and short reads of the
// status file and the tracer's name, to interrupt and cut short every read
// and write of the start in this process, and to let its wait see a
// command's end before the signal. (The start's children call the kernel
// directly.)
// Everything else passes straight to the kernel.
#include "debug/platform.hpp"
#include "debug/start_linux.hpp"
#include "support/command_writer.hpp"
#include "support/descriptors.hpp"
#include "support/failing_exec.hpp"
#include "support/skip_policy.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>

namespace {

// What the replacements saw and do; touched only by the test's own thread.
struct status_file {
  int opens = 0;
  int last_flags = 0;
  int fd = -1;                    // the status file's descriptor while it is open
  int fd_opened = -1;             // the descriptor it was last opened at
  int interrupts = 0;             // reads to fail with EINTR first
  std::size_t chunk = 0;          // the most bytes one read returns; 0: no limit
  char const* content = nullptr;  // served in place of the kernel's text
  std::size_t served = 0;
};
status_file status;

// The tracer's name file, /proc/<pid>/comm, served from `content`; with no
// content its open fails, as for a tracer that is gone.
struct name_file {
  int opens = 0;
  std::string path;  // the last one opened
  char const* content = nullptr;
  int fd = -1;
  std::size_t served = 0;
};
name_file tracer_name;

// While on, every other read or write of a descriptor above the standard
// three fails with EINTR, and the others move one byte at most; so does every
// other wait for a child. A forked
// child inherits the state; an exec leaves this program behind.
struct stuttering {
  bool on = false;
  unsigned calls = 0;
};
stuttering stutter;

// True when the call is to fail with EINTR; else `*size` may be cut.
bool stutters(int fd, size_t* size) {
  if (!stutter.on || fd <= 2) return false;
  if (++stutter.calls % 2 == 1) return true;
  *size = std::min<size_t>(*size, 1);
  return false;
}

bool is_status_path(char const* path) {
  return path && std::strcmp(path, "/proc/self/status") == 0;
}

bool is_name_path(char const* path) {
  if (!path || std::strncmp(path, "/proc/", 6) != 0) return false;
  char const* at = path + 6;
  while (*at >= '0' && *at <= '9') ++at;
  return at != path + 6 && std::strcmp(at, "/comm") == 0;
}

}  // namespace

extern "C" int open(char const* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (is_name_path(path)) {
    ++tracer_name.opens;
    tracer_name.path = path;
    if (!tracer_name.content) {
      errno = ENOENT;
      return -1;
    }
    tracer_name.fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, "/dev/null", flags, mode));
    tracer_name.served = 0;
    return tracer_name.fd;
  }
  long const fd = ::syscall(SYS_openat, AT_FDCWD, path, flags, mode);
  if (fd >= 0 && is_status_path(path)) {
    ++status.opens;
    status.last_flags = flags;
    status.fd = status.fd_opened = static_cast<int>(fd);
    status.served = 0;
  }
  return static_cast<int>(fd);
}

extern "C" int close(int fd) {
  if (fd == status.fd) status.fd = -1;
  if (fd == tracer_name.fd) tracer_name.fd = -1;
  return static_cast<int>(::syscall(SYS_close, fd));
}

extern "C" ssize_t read(int fd, void* buffer, size_t size) {
  if (fd == status.fd && status.fd >= 0) {
    if (status.interrupts > 0) {
      --status.interrupts;
      errno = EINTR;
      return -1;
    }
    if (status.chunk) size = std::min(size, status.chunk);
    if (status.content) {
      std::size_t const left = std::strlen(status.content) - status.served;
      std::size_t const given = std::min(size, left);
      std::memcpy(buffer, status.content + status.served, given);
      status.served += given;
      return static_cast<ssize_t>(given);
    }
  }
  if (fd == tracer_name.fd && tracer_name.fd >= 0) {
    std::size_t const left = std::strlen(tracer_name.content) - tracer_name.served;
    std::size_t const given = std::min(size, left);
    std::memcpy(buffer, tracer_name.content + tracer_name.served, given);
    tracer_name.served += given;
    return static_cast<ssize_t>(given);
  }
  if (stutters(fd, &size)) {
    errno = EINTR;
    return -1;
  }
  return ::syscall(SYS_read, fd, buffer, size);
}

// The permission to trace this process (PR_SET_PTRACER): to whom, with what
// further arguments, and what that process ran when it got it. Every other
// prctl passes straight on.
struct tracing_permission {
  int grants = 0;
  unsigned long to = 0;
  unsigned long further[3] = {};      // unused by the option, and to be 0
  std::string running;                // /proc/<to>/exe at the grant
  void (*at_grant)(pid_t) = nullptr;  // then run with the permitted pid
  bool granted = false;               // answered as Yama does, not passed on
};
tracing_permission permission;

extern "C" int prctl(int option, ...) {
  va_list args;
  va_start(args, option);
  unsigned long const second = va_arg(args, unsigned long);
  unsigned long const third = va_arg(args, unsigned long);
  unsigned long const fourth = va_arg(args, unsigned long);
  unsigned long const fifth = va_arg(args, unsigned long);
  va_end(args);
  if (option == PR_SET_PTRACER) {
    ++permission.grants;
    permission.to = second;
    permission.further[0] = third;
    permission.further[1] = fourth;
    permission.further[2] = fifth;
    std::string const link = "/proc/" + std::to_string(second) + "/exe";
    char target[4096];
    ssize_t const length = ::readlink(link.c_str(), target, sizeof target);
    permission.running = length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "";
    if (permission.at_grant) permission.at_grant(static_cast<pid_t>(second));
    // Granted, as where Yama lets a process name its tracer: the call
    // succeeds, and errno stays as it was.
    if (permission.granted) return 0;
  }
  return static_cast<int>(::syscall(SYS_prctl, option, second, third, fourth, fifth));
}

// While on, recvmsg() gets no room for the descriptors that come with a
// message, as in a process whose descriptor table is full: the kernel drops
// them and says so (MSG_CTRUNC).
bool no_room_for_descriptors = false;

extern "C" ssize_t recvmsg(int fd, msghdr* message, int flags) {
  if (no_room_for_descriptors) message->msg_controllen = 0;
  // Stuttering, a message is received a byte at a time, after an
  // interruption.
  size_t size = message->msg_iovlen > 0 ? message->msg_iov[0].iov_len : 0;
  if (stutters(fd, &size)) {
    errno = EINTR;
    return -1;
  }
  iovec const whole = message->msg_iovlen > 0 ? message->msg_iov[0] : iovec{};
  if (message->msg_iovlen > 0) message->msg_iov[0].iov_len = size;
  ssize_t const got = ::syscall(SYS_recvmsg, fd, message, flags);
  if (message->msg_iovlen > 0) message->msg_iov[0] = whole;
  return got;
}

// While on, the wait for the signal sees the command's end before the
// signal written just ahead of it: its poll answers once both are ready,
// with the event's readiness left out, as on a machine where the two come
// a moment apart.
bool end_seen_first = false;

extern "C" int poll(pollfd* fds, nfds_t count, int timeout) {
  timespec const limit{timeout / 1000, (timeout % 1000) * 1000000L};
  timespec const* const until = timeout < 0 ? nullptr : &limit;
  if (!end_seen_first || count != 2) return ::ppoll(fds, count, until, nullptr);
  int ready;
  do {
    ready = ::ppoll(fds, count, until, nullptr);
  } while (ready > 0 && fds[1].revents == 0);
  if (ready > 0) {
    fds[0].revents = 0;
    ready = 1;
  }
  return ready;
}

// Clones of the start's middle to refuse (EAGAIN).
int refused_forks = 0;
// While on, the start's middle starts with every socket it holds shut for
// writing, as if each peer had gone: it can send nothing.
bool child_cannot_send = false;
// While on, the parent closes its standard input once the middle's clone
// returned, as another thread of a program might while a start runs.
bool parent_closes_stdin = false;
// While on, the start's middle can make no descriptor of its own: it cannot
// make its pipes, and says so.
bool child_has_no_room = false;

using syscall_function = long (*)(long, ...);

// The C library's syscall(), found on first use. Not a local static: the
// C++ runtime's guard of one calls syscall() itself (libc++abi's, for the
// thread's id), which would wait on the very guard it is inside.
std::atomic<syscall_function> real_syscall{nullptr};

syscall_function c_library_syscall() {
  syscall_function found = real_syscall.load(std::memory_order_acquire);
  if (!found) {
    found = reinterpret_cast<syscall_function>(::dlsym(RTLD_NEXT, "syscall"));
    real_syscall.store(found, std::memory_order_release);
  }
  return found;
}

// How many arguments the calls that the start and these hooks make take.
// Reading more than the caller passed would read its stack past them; any
// other call is read whole, as the C library's own syscall() does.
static int arguments_of(long number) {
  switch (number) {
#if defined(SYS_fork)
    case SYS_fork:
      return 0;
#endif
    case SYS_close:
    case SYS_exit_group:
      return 1;
    case SYS_pipe2:
      return 2;
    case SYS_read:
    case SYS_write:
    case SYS_fcntl:
    case SYS_dup3:
    case SYS_execve:
    case SYS_sendmsg:
    case SYS_recvmsg:
#if defined(SYS_close_range)
    case SYS_close_range:
#endif
      return 3;
    case SYS_openat:
    case SYS_wait4:
    case SYS_rt_sigaction:
    case SYS_rt_sigprocmask:
    case SYS_signalfd4:
      return 4;
    case SYS_clone:
    case SYS_prctl:
    case SYS_ppoll:
      return 5;
    default:
      return 6;
  }
}

// The start clones its middle through syscall(), with no flags and no
// signal at its end; every other call passes straight to the kernel. The
// hooks above act around that clone.
extern "C" long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[6] = {};
  for (int i = 0; i < arguments_of(number); ++i) a[i] = va_arg(args, long);
  va_end(args);
  syscall_function const real = c_library_syscall();
  bool const middle = number == SYS_clone && a[0] == 0;
  if (middle && refused_forks > 0) {
    --refused_forks;
    errno = EAGAIN;
    return -1;
  }
  long const result = real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
  if (!middle) return result;
  if (result > 0 && parent_closes_stdin) ::close(0);
  if (result == 0 && child_has_no_room) {
    // No descriptor can be made beyond those the child holds.
    int const lowest_free = ::fcntl(0, F_DUPFD, 0);
    ::close(lowest_free);
    rlimit limit;
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(lowest_free);
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (result == 0 && child_cannot_send) {
    for (int fd = 3; fd < 1024; ++fd) ::shutdown(fd, SHUT_WR);
  }
  return result;
}

extern "C" pid_t waitpid(pid_t pid, int* status, int options) {
  if (stutter.on && ++stutter.calls % 2 == 1) {
    errno = EINTR;
    return -1;
  }
  return static_cast<pid_t>(::syscall(SYS_wait4, pid, status, options, nullptr));
}

extern "C" ssize_t write(int fd, void const* buffer, size_t size) {
  if (stutters(fd, &size)) {
    errno = EINTR;
    return -1;
  }
  return ::syscall(SYS_write, fd, buffer, size);
}

namespace {

using tavik::debug::platform::native;

class Query : public testing::Test {
 protected:
  void SetUp() override {
    status = status_file();
    if (native().debugger_attached()) GTEST_SKIP() << "this run is being debugged";
    status = status_file();
    tracer_name = name_file();
    tracer_name.content = "gdb\n";
  }
  void TearDown() override {
    status = status_file();
    tracer_name = name_file();
  }
};

TEST_F(Query, OpensTheStatusFileReadOnlyAndCloseOnExec) {
  native().debugger_attached();
  EXPECT_EQ(status.opens, 1);
  EXPECT_EQ(status.last_flags & O_ACCMODE, O_RDONLY);
  EXPECT_NE(status.last_flags & O_CLOEXEC, 0) << "a command started meanwhile would inherit it";
}

TEST_F(Query, AsksAfreshAndLeavesNoDescriptorOpen) {
  std::set<int> const before = vexlo_test::open_descriptors();
  for (int i = 0; i < 1000; ++i) EXPECT_FALSE(native().debugger_attached());
  EXPECT_EQ(status.opens, 1000);
  EXPECT_EQ(vexlo_test::open_descriptors(), before);
}

// With every descriptor taken the open fails: the answer is no, and errno
// is the caller's, as on every other path.
TEST_F(Query, KeepsTheCallersErrnoWhenTheOpenFails) {
  rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  int const lowest_free = ::fcntl(0, F_DUPFD, 0);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit full = saved;
  full.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &full), 0);
  errno = EDOM;
  bool const attached = native().debugger_attached();
  int const seen = errno;
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_FALSE(attached);
  EXPECT_EQ(status.opens, 0) << "the open was meant to fail";
  EXPECT_EQ(seen, EDOM);

  errno = ERANGE;
  native().debugger_attached();
  EXPECT_EQ(errno, ERANGE) << "after a successful read too";
}

// A program may have closed its standard input: the status file then opens
// at descriptor 0, and is read all the same.
TEST_F(Query, StatusFileAtDescriptorZeroIsRead) {
  int const saved_stdin = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
  ASSERT_GE(saved_stdin, 0);
  ::close(0);
  status.content = "Name:\tprobe\nTracerPid:\t4242\n";
  bool const attached = native().debugger_attached();
  int const opened_at = status.fd_opened;
  ::dup2(saved_stdin, 0);
  ::close(saved_stdin);
  EXPECT_EQ(opened_at, 0);
  EXPECT_TRUE(attached);
}

// A program may call itself anything; only the TracerPid line counts.
TEST_F(Query, ANameThatLooksLikeTheFieldIsNotATracer) {
  char saved[17] = {};
  ASSERT_EQ(::prctl(PR_GET_NAME, saved, 0UL, 0UL, 0UL), 0);
  ASSERT_EQ(::prctl(PR_SET_NAME, "TracerPid:1", 0UL, 0UL, 0UL), 0);
  bool const attached = native().debugger_attached();
  ::prctl(PR_SET_NAME, saved, 0UL, 0UL, 0UL);
  EXPECT_FALSE(attached);
}

// Only a tracer whose name is a debugger's counts; the name is read from
// the tracer's own entry, and only when there is a tracer.
TEST_F(Query, OnlyATracerNamedAsADebuggerCounts) {
  struct {
    char const* name;  // null: the tracer's entry cannot be opened
    bool debugger;
  } const tracers[] = {
      {"gdb\n", true},     {"gdbserver\n", true},   {"gdb-multiarch\n", true},
      {"lldb\n", true},    {"lldb-server\n", true}, {"lldb-server-14\n", true},
      {"strace\n", false}, {"ltrace\n", false},     {"xgdb\n", false},
      {"gd\n", false},     {"lld\n", false},        {"\n", false},
      {"", false},         {nullptr, false},
  };
  for (auto const& tracer : tracers) {
    SCOPED_TRACE(tracer.name ? tracer.name : "<no entry>");
    status = status_file();
    status.content = "Name:\tprobe\nTracerPid:\t4194303\nUid:\t0\n";
    tracer_name = name_file();
    tracer_name.content = tracer.name;
    errno = EPERM;
    EXPECT_EQ(native().debugger_attached(), tracer.debugger);
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(tracer_name.opens, 1);
    EXPECT_EQ(tracer_name.path, "/proc/4194303/comm");
    EXPECT_EQ(tracer_name.fd, -1) << "the name file stays open";
  }

  // No tracer, no second read.
  status = status_file();
  status.content = "Name:\tprobe\nTracerPid:\t0\n";
  tracer_name = name_file();
  tracer_name.content = "gdb\n";
  EXPECT_FALSE(native().debugger_attached());
  EXPECT_EQ(tracer_name.opens, 0);
}

// The kernel's text, served in pieces and after interruptions: the answer
// comes from the TracerPid line wherever the reads cut it.
TEST_F(Query, ReadsThroughInterruptionsAndShortReads) {
  // The kernel's own text runs well past the buffer: the rest is never read.
  static std::string const long_text =
      "Name:\tprobe\nTracerPid:\t4242\n" + std::string(2000, 'x') + "\n";
  struct {
    char const* name;
    char const* content;
    bool attached;
  } const texts[] = {
      {"longer than the buffer", long_text.c_str(), true},
      {"traced", "Name:\tprobe\nUmask:\t0022\nState:\tR (running)\nTracerPid:\t4242\nUid:\t0\n",
       true},
      {"not traced", "Name:\tprobe\nState:\tR (running)\nTracerPid:\t0\nUid:\t0\n", false},
      {"blank before the number", "Name:\tprobe\nTracerPid:  \t 7\n", true},
      {"one digit", "Name:\tprobe\nTracerPid:\t7\n", true},
      {"the lowest pid", "Name:\tprobe\nTracerPid:\t1\n", true},
      {"a pid starting with 9", "Name:\tprobe\nTracerPid:\t9\n", true},
      {"no blank before the number", "Name:\tprobe\nTracerPid:3\n", true},
      {"the character after 9", "Name:\tprobe\nTracerPid:\t:\n", false},
      {"name holding the field", "Name:\tTracerPid:1\nTracerPid:\t0\n", false},
      {"field without a number", "Name:\tprobe\nTracerPid:\n", false},
      {"no field at all", "Name:\tprobe\nState:\tR (running)\n", false},
  };
  struct {
    int interrupts;
    std::size_t chunk;
  } const readings[] = {{0, 0}, {3, 0}, {0, 1}, {0, 5}, {2, 3}};
  for (auto const& text : texts) {
    for (auto const& reading : readings) {
      SCOPED_TRACE(std::string(text.name) + ", " + std::to_string(reading.interrupts) +
                   " interruptions, reads of " + std::to_string(reading.chunk));
      status = status_file();
      status.content = text.content;
      status.interrupts = reading.interrupts;
      status.chunk = reading.chunk;
      errno = EPERM;
      EXPECT_EQ(native().debugger_attached(), text.attached);
      EXPECT_EQ(errno, EPERM);
      EXPECT_EQ(status.interrupts, 0) << "every interrupted read is tried again";
    }
  }
}

// The start's reads, interrupted and cut short at every step in this
// process: the exec's outcome, the signal and the end without one still
// arrive whole. An interrupted call leaves EINTR in errno, which the end of
// the command's pipe, coming next, must not be taken for.
TEST(StutteringPipes, StartAndWaitComeThroughWhole) {
  if (vexlo_test::signalless_child_refused()) GTEST_SKIP() << vexlo_test::start_refused;
  struct {
    char const* name;
    char const* command;
    bool exec_fails;
    bool signalled;
  } const cases[] = {
      {"the command signalling", "printf x >&3", false, true},
      {"the command ending without signalling", "exit 0", false, false},
      {"the exec failing", "printf x >&3", true, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.exec_fails && !vexlo_test::failing_exec_shown()) continue;
    if (c.exec_fails) vexlo_test::make_execs_fail();
    vexlo_test::command_writer writer(c.command);
    stutter = stuttering{true, 0};
    bool const signalled = native().start_and_wait(writer);
    unsigned const calls = stutter.calls;
    stutter = stuttering();
    vexlo_test::let_execs_succeed();
    EXPECT_GT(calls, 0u) << "the start read nothing through this program's read()";
    EXPECT_EQ(signalled, c.signalled);
    EXPECT_FALSE(vexlo_test::child_left_to_reap());
  }
}

// A signal that the wait finds only once it has seen the command's end was
// written before that end, and counts; without one, the end answers false.
// The permission to trace is taken as Yama takes it, leaving errno be, so
// that the writer's stale EINTR reaches the wait.
TEST(StartFaults, ASignalSeenAfterTheCommandsEndCounts) {
  if (vexlo_test::signalless_child_refused()) GTEST_SKIP() << vexlo_test::start_refused;
  for (bool const signals : {true, false}) {
    SCOPED_TRACE(signals ? "signalling" : "ending without a signal");
    vexlo_test::command_writer writer(signals ? "printf xy >&3" : "exit 0");
    permission = tracing_permission();
    permission.granted = true;
    end_seen_first = true;
    bool const signalled = native().start_and_wait(writer);
    end_seen_first = false;
    EXPECT_EQ(permission.grants, 1);
    permission = tracing_permission();
    EXPECT_EQ(signalled, signals);
    EXPECT_FALSE(vexlo_test::child_left_to_reap());
  }
}

// The permission to trace this process goes to the started command itself,
// and while it still waits at its gate: a debugger it starts may attach
// where Yama lets only descendants of the permitted process trace.
TEST(StartFaults, CommandMayTraceThisProcessBeforeItRuns) {
  if (vexlo_test::signalless_child_refused()) GTEST_SKIP() << vexlo_test::start_refused;
  // The program that the command execs: a grant made after the exec finds
  // it running.
  char shell_path[PATH_MAX];
  ASSERT_NE(::realpath("/bin/sh", shell_path), nullptr);
  char command[] = "printf %s $$ >&3";
  tavik::debug::platform::shell_start shell;
  permission = tracing_permission();
  ASSERT_TRUE(shell.start(command));
  std::string said;
  char chunk[64];
  for (ssize_t got; (got = ::read(shell.event(), chunk, sizeof chunk)) > 0;)
    said.append(chunk, static_cast<std::size_t>(got));
  EXPECT_EQ(permission.grants, 1);
  EXPECT_EQ(std::to_string(permission.to), said) << "not the command's pid";
  for (unsigned long const argument : permission.further)
    EXPECT_EQ(argument, 0UL) << "a kernel may refuse or read the unused arguments";
  EXPECT_FALSE(permission.running.empty()) << "the permitted process was gone";
  EXPECT_NE(permission.running, shell_path) << "the command ran before it was allowed to trace";
}

// A process's /proc/<pid>/stat fields after its name: the state first, the
// parent's pid next.
std::string stat_fields(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::size_t const name_end = text.rfind(')');
  return name_end == std::string::npos ? "" : text.substr(name_end + 2);
}

// Waits until the process blocks in read() (its /proc/<pid>/syscall then
// starts with read's number) or has ended; false when it ended.
bool blocks_in_read(pid_t pid) {
  std::string const read_number = std::to_string(SYS_read) + " ";
  for (;;) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
    std::string line;
    if (!std::getline(file, line)) return false;
    if (line.compare(0, read_number.size(), read_number) == 0) return true;
    std::string const fields = stat_fields(pid);
    if (fields.empty() || fields[0] == 'Z') return false;
    ::sched_yield();
  }
}

void ignore(int) {}

// The start's children run with this process's signal handlers. A signal
// whose handler does not restart calls interrupts the read that each child
// is blocked in when the permission is granted, the command's at its gate
// and the middle's for the caller's byte: both read again, and the command
// runs and signals.
TEST(StartFaults, InterruptedReadsOfTheChildrenAreReadAgain) {
  if (vexlo_test::signalless_child_refused()) GTEST_SKIP() << vexlo_test::start_refused;
  struct sigaction handler {};
  handler.sa_handler = ignore;  // no SA_RESTART
  sigemptyset(&handler.sa_mask);
  struct sigaction saved;
  ASSERT_EQ(::sigaction(SIGUSR1, &handler, &saved), 0);
  static int interrupted;
  interrupted = 0;
  permission = tracing_permission();
  permission.at_grant = [](pid_t command) {
    pid_t const middle = static_cast<pid_t>(std::atol(stat_fields(command).c_str() + 2));
    for (pid_t const child : {command, middle}) {
      if (middle > 0 && blocks_in_read(child) && ::kill(child, SIGUSR1) == 0) ++interrupted;
    }
  };
  vexlo_test::command_writer writer("printf x >&3");
  bool const signalled = native().start_and_wait(writer);
  permission = tracing_permission();
  ::sigaction(SIGUSR1, &saved, nullptr);
  EXPECT_EQ(interrupted, 2) << "a child was not blocked in a read";
  EXPECT_TRUE(signalled);
}

// A command that dies at its gate (killed, say) never execs: the middle
// cannot open the gate and ends without a report, and the start answers
// false, also when an interrupted read left EINTR in errno before the end
// of the middle's socket is read.
TEST(StartFaults, CommandKilledAtItsGateStartsNothing) {
  if (vexlo_test::signalless_child_refused()) GTEST_SKIP() << vexlo_test::start_refused;
  permission = tracing_permission();
  permission.at_grant = [](pid_t command) {
    ::kill(command, SIGKILL);
    // Its descriptors are closed once it is a zombie, before the gate opens.
    for (std::string fields; !(fields = stat_fields(command)).empty() && fields[0] != 'Z';)
      ::sched_yield();
  };
  tavik::debug::platform::shell_start shell;
  char command[] = "printf x >&3";
  stutter = stuttering{true, 0};
  bool const started = shell.start(command);
  stutter = stuttering();
  permission = tracing_permission();
  EXPECT_FALSE(started);
  EXPECT_EQ(shell.event(), -1);
  EXPECT_FALSE(vexlo_test::child_left_to_reap());
}

// The event's read end cannot be received: the start answers false, and
// the command, already waiting at its gate, is told to end there. Its
// standard output, a pipe here, shows whether it ran.
TEST(StartFaults, EventThatCannotBeReceivedStartsNothing) {
  if (vexlo_test::signalless_child_refused()) GTEST_SKIP() << vexlo_test::start_refused;
  std::set<int> const before = vexlo_test::open_descriptors();
  int output[2];
  ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
  int const saved_stdout = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
  ASSERT_GE(saved_stdout, 0);
  ASSERT_EQ(::dup2(output[1], 1), 1);
  ::close(output[1]);
  permission = tracing_permission();
  char command[] = "echo ran; printf x >&3";
  tavik::debug::platform::shell_start shell;
  no_room_for_descriptors = true;
  bool const started = shell.start(command);
  no_room_for_descriptors = false;
  ::dup2(saved_stdout, 1);
  ::close(saved_stdout);
  // The end of the output comes once the command and the middle are gone.
  std::string said;
  char chunk[64];
  for (ssize_t got; (got = ::read(output[0], chunk, sizeof chunk)) > 0;)
    said.append(chunk, static_cast<std::size_t>(got));
  ::close(output[0]);
  EXPECT_FALSE(started);
  EXPECT_EQ(shell.event(), -1);
  EXPECT_EQ(said, "") << "the command ran";
  EXPECT_EQ(vexlo_test::open_descriptors(), before);
  EXPECT_EQ(permission.grants, 0) << "a permission for a command that never runs";
  EXPECT_FALSE(vexlo_test::child_left_to_reap());
}

// A middle that cannot send the command's pid ends, and the start answers
// false: the end of the middle's socket comes after a stale EINTR in errno,
// which must not be taken for an interruption on either side.
TEST(StartFaults, MiddleThatCannotSendStartsNothing) {
  if (vexlo_test::signalless_child_refused()) GTEST_SKIP() << vexlo_test::start_refused;
  std::set<int> const before = vexlo_test::open_descriptors();
  permission = tracing_permission();
  char command[] = "echo ran; printf x >&3";
  tavik::debug::platform::shell_start shell;
  child_cannot_send = true;
  errno = EINTR;
  bool const started = shell.start(command);
  child_cannot_send = false;
  EXPECT_FALSE(started);
  EXPECT_EQ(shell.event(), -1);
  EXPECT_EQ(permission.grants, 0) << "a permission for a command that never runs";
  EXPECT_EQ(vexlo_test::open_descriptors(), before);
  EXPECT_FALSE(vexlo_test::child_left_to_reap());
}

// A middle that cannot make its pipes starts no command and sends no
// descriptor, only its refusal: the start answers false and grants nothing.
TEST(StartFaults, MiddleWithoutPipesStartsNothing) {
  if (vexlo_test::signalless_child_refused()) GTEST_SKIP() << vexlo_test::start_refused;
  if (vexlo_test::running_under_valgrind()) {
    // Valgrind keeps a descriptor limit of its own, which the child's
    // setrlimit does not lower.
    std::cout << "[ note ] a middle without room for descriptors cannot be shown here\n";
    return;
  }
  std::set<int> const before = vexlo_test::open_descriptors();
  permission = tracing_permission();
  char command[] = "printf x >&3";
  tavik::debug::platform::shell_start shell;
  child_has_no_room = true;
  bool const started = shell.start(command);
  child_has_no_room = false;
  EXPECT_FALSE(started);
  EXPECT_EQ(shell.event(), -1);
  EXPECT_EQ(permission.grants, 0) << "a permission for a command that was never made";
  EXPECT_EQ(vexlo_test::open_descriptors(), before);
  EXPECT_FALSE(vexlo_test::child_left_to_reap());
}

// Descriptor 0 may come free while the start runs (another thread closed
// the standard input): the event's read end is received there, and used.
// When the exec then fails, the start closes it there.
TEST(StartFaults, EventReceivedAtDescriptorZeroIsUsed) {
  if (vexlo_test::signalless_child_refused()) GTEST_SKIP() << vexlo_test::start_refused;
  for (bool const exec_fails : {false, true}) {
    SCOPED_TRACE(exec_fails ? "the exec failing" : "the command signalling");
    if (exec_fails && !vexlo_test::failing_exec_shown()) continue;
    int const saved_stdin = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(saved_stdin, 0);
    if (exec_fails) vexlo_test::make_execs_fail();
    char command[] = "printf x >&3";
    int wait_end = 0;
    bool started;
    bool signalled;
    {
      tavik::debug::platform::shell_start shell;
      parent_closes_stdin = true;
      started = shell.start(command);
      parent_closes_stdin = false;
      vexlo_test::let_execs_succeed();
      wait_end = shell.event();
      signalled = started && shell.wait_for_signal();
    }
    bool const zero_left_open = ::fcntl(0, F_GETFD) >= 0;
    ::dup2(saved_stdin, 0);
    ::close(saved_stdin);
    EXPECT_EQ(started, !exec_fails);
    EXPECT_EQ(wait_end, exec_fails ? -1 : 0);
    EXPECT_EQ(signalled, !exec_fails);
    EXPECT_FALSE(zero_left_open) << "the read end stays open at 0";
  }
}

// A fork that fails starts nothing, answers false and leaves nothing open
// and no child behind: the start itself says so, and so does the attach.
TEST(StartFaults, RefusedForkStartsNothingAndLeavesNothing) {
  if (vexlo_test::signalless_child_refused()) GTEST_SKIP() << vexlo_test::start_refused;
  for (bool const whole_attach : {false, true}) {
    SCOPED_TRACE(whole_attach ? "the attach" : "the start");
    std::set<int> const before = vexlo_test::open_descriptors();
    permission = tracing_permission();
    refused_forks = 1;
    bool answer;
    tavik::debug::platform::shell_start shell;
    if (whole_attach) {
      vexlo_test::command_writer writer("printf x >&3");
      answer = native().start_and_wait(writer);
    } else {
      char command[] = "printf x >&3";
      answer = shell.start(command);
      EXPECT_EQ(shell.event(), -1);
    }
    int const left = refused_forks;
    refused_forks = 0;
    EXPECT_FALSE(answer);
    EXPECT_EQ(left, 0) << "the start did not clone its middle through syscall()";
    EXPECT_EQ(permission.grants, 0) << "a permission for a command that never ran";
    EXPECT_EQ(vexlo_test::open_descriptors(), before);
    EXPECT_FALSE(vexlo_test::child_left_to_reap());
  }
}

}  // namespace
