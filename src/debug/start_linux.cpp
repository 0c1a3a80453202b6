// The start of a just-in-time debugger's command on Linux.
//
// The protocol, in the order things happen:
//  1. The caller makes a socket pair and forks the middle process with
//     _Fork (no atfork handlers), cancellation held off until the end.
//  2. The middle, a one-thread copy of the caller, makes three pipes no
//     other thread can copy: the event, the exec report and the gate. It
//     forks the command, which waits at the gate.
//  3. The middle sends the command's pid, with the event's read end
//     attached (SCM_RIGHTS), over the socket.
//  4. The caller allows the command to trace it (PR_SET_PTRACER, for Yama)
//     and sends one byte: 1 opens the gate, 0 ends the command unstarted.
//  5. The command puts the event's write end at descriptor 3, closes every
//     other descriptor of ours, and execs /bin/sh -c <command line>; a
//     failed exec writes its errno to the report, which closes on exec.
//  6. The middle sends the exec's errno, 0 once the exec has happened, and
//     ends; the caller reaps it and returns.
// The command is the middle's child, never the caller's: no zombie is left
// when it ends, and no wait() of the caller's sees it. The children call the
// kernel directly, and no call waits for an end-of-file on a descriptor that
// the caller's process holds: another call's command or another thread's
// fork may hold a copy of those for as long as it lives.
#include "start_linux.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace tavik::debug::platform {
namespace {

bool read_all(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    ssize_t const got = ::read(fd, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// A fork whose child runs no atfork handlers: the child only calls the
// kernel, and a caller's handlers may do anything.
pid_t fork_for_exec() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  return ::_Fork();
#else
  return ::fork();
#endif
}

// Where the kernel lets only ancestors trace a process (Yama), the command
// and its descendants may trace this one. Without Yama the call fails
// harmlessly. The kernel keeps one such permission per process: of two
// attaches at once, the later start's command holds it.
void allow_tracing_by(pid_t command) {
  ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(command), 0UL, 0UL, 0UL);
}

// The start's children call the kernel directly. Each is a copy of a
// process whose other threads may have held locks at the fork, the C
// library's or a sanitizer's, and the library's wrappers of these calls may
// take them.
namespace in_child {

ssize_t read(int fd, void* data, std::size_t size) {
  return static_cast<ssize_t>(::syscall(SYS_read, fd, data, size));
}
ssize_t write(int fd, void const* data, std::size_t size) {
  return static_cast<ssize_t>(::syscall(SYS_write, fd, data, size));
}
void close(int fd) { ::syscall(SYS_close, fd); }
bool make_pipe(int (&ends)[2]) { return ::syscall(SYS_pipe2, ends, O_CLOEXEC) == 0; }
int fcntl(int fd, int command, long argument) {
  return static_cast<int>(::syscall(SYS_fcntl, fd, command, argument));
}
[[noreturn]] void exit(int status) {
  for (;;) ::syscall(SYS_exit_group, status);
}
pid_t fork() {
#if defined(SYS_fork)
  return static_cast<pid_t>(::syscall(SYS_fork));
#else
  return static_cast<pid_t>(::syscall(SYS_clone, SIGCHLD, 0L, 0L, 0L, 0L));
#endif
}

bool write_all(int fd, void const* data, std::size_t size) {
  auto const* bytes = static_cast<char const*>(data);
  while (size > 0) {
    ssize_t const put = in_child::write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

bool read_all(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    ssize_t const got = in_child::read(fd, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

int close_range(unsigned first, unsigned last) {
#if defined(SYS_close_range)
  return static_cast<int>(::syscall(SYS_close_range, first, last, 0U));
#else
  (void)first;
  (void)last;
  errno = ENOSYS;
  return -1;
#endif
}

// Closes every descriptor from `first` up but `keep`, which is not below
// `first`; `open_max`, taken before the fork, bounds the loop where the
// kernel cannot close a range.
void close_descriptors_from(int first, int keep, long open_max) {
  if ((keep == first || in_child::close_range(first, keep - 1) == 0) &&
      in_child::close_range(keep + 1, ~0U) == 0) {
    return;
  }
  for (long fd = first; fd < open_max; ++fd) {
    if (fd != keep) in_child::close(static_cast<int>(fd));
  }
}

}  // namespace in_child

// The command: it waits at the gate until the middle lets it go, then execs
// with the standard descriptors and the event's write end at
// command_signal_fd, and nothing else of ours; a failed exec sends back its
// errno over `report`, which closes on exec. A gate that closes without its
// byte means the caller gave up: nothing runs.
[[noreturn]] void run_command(char* const argv[], int signal_end, int report, int gate,
                              long open_max) {
  char go = 0;
  if (!in_child::read_all(gate, &go, 1) || go != 1) in_child::exit(127);
  // The report must not sit where the write end goes.
  if (report <= command_signal_fd) {
    report = in_child::fcntl(report, F_DUPFD_CLOEXEC, command_signal_fd + 1);
    if (report < 0) in_child::exit(127);
  }
  bool placed;
  if (signal_end == command_signal_fd) {
    int const flags = in_child::fcntl(signal_end, F_GETFD, 0);
    placed = flags >= 0 && in_child::fcntl(signal_end, F_SETFD, flags & ~FD_CLOEXEC) == 0;
  } else {
    placed = ::syscall(SYS_dup3, signal_end, command_signal_fd, 0) == command_signal_fd;
  }
  if (placed) {
    // Below command_signal_fd only the standard three remain: whatever else
    // of ours lies there is close-on-exec.
    in_child::close_descriptors_from(command_signal_fd + 1, report, open_max);
    ::syscall(SYS_execve, "/bin/sh", argv, environ);
  }
  int const error = errno;
  in_child::write_all(report, &error, sizeof error);
  in_child::exit(127);
}

// What the middle sends first: the command's pid, or -1 when it could not
// be started, and with a pid the event's read end.
bool send_started(int link, pid_t command, int wait_end) {
  iovec data[] = {{&command, sizeof command}};
  msghdr message{};
  message.msg_iov = data;
  message.msg_iovlen = std::size(data);
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (command > 0) {
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* const header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &wait_end, sizeof wait_end);
  }
  for (;;) {
    long const sent = ::syscall(SYS_sendmsg, link, &message, MSG_NOSIGNAL);
    if (sent == static_cast<long>(sizeof command)) return true;
    if (sent >= 0 || errno != EINTR) return false;
  }
}

// The caller's side of send_started: false when the middle is gone or sent
// no pid; `*wait_end` is the received read end, or -1.
bool receive_started(int link, pid_t* command, int* wait_end) {
  *wait_end = -1;
  iovec data[] = {{command, sizeof *command}};
  msghdr message{};
  message.msg_iov = data;
  message.msg_iovlen = std::size(data);
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ssize_t got;
  while ((got = ::recvmsg(link, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (got <= 0) return false;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
        header->cmsg_len == CMSG_LEN(sizeof(int))) {
      std::memcpy(wait_end, CMSG_DATA(header), sizeof *wait_end);
    }
  }
  // The rest of a pid cut short arrives on its own.
  bool const whole = read_all(link, reinterpret_cast<char*>(command) + got,
                              sizeof *command - static_cast<std::size_t>(got));
  return whole && *command > 0 && *wait_end >= 0 && (message.msg_flags & MSG_CTRUNC) == 0;
}

// The middle process: a copy of the caller with only the calling thread,
// whose own descriptors no other thread of the caller can inherit. It makes
// the event, starts the command, hands the caller the command's pid and the
// event's read end, opens the command's gate when the caller says so, and
// sends back the exec's errno (0 once the exec has happened).
[[noreturn]] void run_middle(char* const argv[], int link, long open_max) {
  int event_ends[2] = {-1, -1};
  int report[2] = {-1, -1};
  int gate[2] = {-1, -1};
  pid_t command = -1;
  if (in_child::make_pipe(event_ends) && in_child::make_pipe(report) && in_child::make_pipe(gate)) {
    command = in_child::fork();
    if (command == 0) {
      in_child::close(gate[1]);  // or a middle that dies leaves the gate shut for ever
      in_child::close(link);
      run_command(argv, event_ends[1], report[1], gate[0], open_max);
    }
  }
  if (!send_started(link, command, event_ends[0]) || command < 0) in_child::exit(0);
  // Now the command alone holds the write end, the report's and the
  // gate's other ends.
  in_child::close(event_ends[1]);
  in_child::close(report[1]);
  in_child::close(gate[0]);
  char go = 0;
  if (!in_child::read_all(link, &go, 1) || go != 1) in_child::exit(0);
  if (!in_child::write_all(gate[1], &go, 1)) in_child::exit(0);
  int exec_error = 0;
  if (!in_child::read_all(report[0], &exec_error, sizeof exec_error)) exec_error = 0;
  in_child::write_all(link, &exec_error, sizeof exec_error);
  in_child::exit(0);
}

}  // namespace

bool start_shell(char* command_line, int* wait_end_out) {
  int link[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0) return false;
  // Everything the children need exists before the fork: they touch no heap.
  char shell[] = "/bin/sh";
  char dash_c[] = "-c";
  char* const argv[] = {shell, dash_c, command_line, nullptr};
  long open_max = ::sysconf(_SC_OPEN_MAX);
  if (open_max < 0) open_max = 1024;

  // A cancellation inside the start would leave the middle unreaped; the
  // wait for the signal afterwards is where a cancel acts.
  int cancel_state = 0;
  ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancel_state);
  pid_t const middle = fork_for_exec();
  if (middle == 0) {
    in_child::close(link[0]);
    run_middle(argv, link[1], open_max);
  }
  ::close(link[1]);

  bool started = false;
  int wait_end = -1;
  if (middle > 0) {
    pid_t command = -1;
    bool const told = receive_started(link[0], &command, &wait_end);
    if (told) allow_tracing_by(command);
    // The middle waits for this byte either way: a gate that only closed
    // would stay open as long as any other copy of this socket lives.
    char const go = told ? 1 : 0;
    ssize_t sent;
    while ((sent = ::send(link[0], &go, 1, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    int exec_error = -1;
    started =
        told && sent == 1 && read_all(link[0], &exec_error, sizeof exec_error) && exec_error == 0;
    while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  ::close(link[0]);
  if (!started && wait_end >= 0) ::close(wait_end);
  *wait_end_out = started ? wait_end : -1;
  ::pthread_setcancelstate(cancel_state, nullptr);
  return started;
}

}  // namespace tavik::debug::platform
