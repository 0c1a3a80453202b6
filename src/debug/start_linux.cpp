// The start of a just-in-time debugger's command on Linux.
//
// The protocol, in the order things happen:
//  1. The caller makes a socket pair and clones the middle process, with
//     no signal at its end (so no SIGCHLD, and no wait of the program's
//     without __WALL or __WCLONE sees it), every signal blocked and no
//     atfork handlers run; cancellation is held off until the start is
//     over.
//  2. The middle, a one-thread copy of the caller, makes three pipes no
//     other thread can copy: the event, the exec report and the gate. Where
//     the program adopts orphans (PID 1 of a namespace, a child subreaper),
//     it adopts the command's orphans itself first. It takes the default
//     action for SIGCHLD, and forks the command, which waits at the gate
//     and gets the caller's signal mask back.
//  3. The middle sends the command's pid, with the event's read end
//     attached (SCM_RIGHTS), over the socket.
//  4. The caller allows the command to trace it (PR_SET_PTRACER, for Yama)
//     and sends one byte: 1 opens the gate, 0 ends the command unstarted.
//  5. The command puts the event's write end at descriptor 3, closes every
//     other descriptor of ours, and execs /bin/sh -c <command line>; a
//     failed exec writes its errno to the report, which closes on exec.
//  6. The middle sends the exec's errno, 0 once the exec has happened.
//  7. The caller waits for a byte on the event; the middle watches the
//     command (its SIGCHLD, through a signalfd) and sends one byte once it
//     has ended. Whichever comes first ends the wait: a child that the
//     command leaves running with the event's write end holds nothing.
//  8. The caller sends its last byte: 0, and the middle ends at once (the
//     caller reaps it by its pid); 1, where the program adopts orphans, and
//     the middle stays until the command and every orphan of it have ended,
//     then ends, reaped by a thread of the caller's that waits for it alone.
// The command is the middle's child, never the caller's: no wait() of the
// caller's sees it, nor the middle. The children call the kernel directly,
// and no call waits for an end-of-file on a descriptor that the caller's
// process holds: another call's command or another thread's fork may hold
// a copy of those for as long as it lives.
#include "start_linux.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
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

// The middle: a copy of the caller that ends without a signal to it. Its
// parent alone waits for it, by its pid with __WCLONE; a program's own
// waitpid(-1) and its SIGCHLD handler never see it. No atfork handlers run:
// the child only calls the kernel, and a caller's handlers may do anything.
pid_t clone_middle() { return static_cast<pid_t>(::syscall(SYS_clone, 0L, 0L, 0L, 0L, 0L)); }

// Where the program takes in orphans, a command's orphan would become its
// child: the middle takes them in instead.
bool program_adopts_orphans() {
  int subreaper = 0;
  return ::getpid() == 1 ||
         (::prctl(PR_GET_CHILD_SUBREAPER, &subreaper, 0UL, 0UL, 0UL) == 0 && subreaper != 0);
}

// Waits for the middle, which ends once the caller has let it go.
void reap(pid_t middle) {
  while (::waitpid(middle, nullptr, __WCLONE) < 0 && errno == EINTR) {
  }
}

// A detached thread that reaps the middle whenever it ends. It takes no
// signal of the program's, and is named so that ps and a debugger tell it.
constexpr char reaper_name[] = "vexlo-reaper";

bool reap_later(pid_t middle) {
  pthread_attr_t attributes;
  if (::pthread_attr_init(&attributes) != 0) return false;
  ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  ::pthread_attr_setstacksize(&attributes, 64 * 1024);
  sigset_t all;
  sigset_t saved;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  pthread_t reaper;
  int const error = ::pthread_create(
      &reaper, &attributes,
      [](void* pid) -> void* {
        ::prctl(PR_SET_NAME, reaper_name, 0UL, 0UL, 0UL);
        reap(static_cast<pid_t>(reinterpret_cast<std::intptr_t>(pid)));
        return nullptr;
      },
      reinterpret_cast<void*>(static_cast<std::intptr_t>(middle)));
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  ::pthread_attr_destroy(&attributes);
  return error == 0;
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
pid_t wait(pid_t pid) {
  for (;;) {
    long const got = ::syscall(SYS_wait4, pid, nullptr, 0, nullptr);
    if (got >= 0 || errno != EINTR) return static_cast<pid_t>(got);
  }
}
pid_t reap_ended() {
  for (;;) {
    long const got = ::syscall(SYS_wait4, -1, nullptr, WNOHANG, nullptr);
    if (got >= 0 || errno != EINTR) return static_cast<pid_t>(got);
  }
}
// A program may ignore SIGCHLD, which reaps children unseen: the middle
// takes the default action before its first fork (an all-zero record
// means it on every layout). The signal stays blocked there.
void take_default_child_action() {
  alignas(8) unsigned char default_action[64] = {};
  ::syscall(SYS_rt_sigaction, SIGCHLD, default_action, nullptr, _NSIG / 8);
}
// A descriptor that turns readable when a child of the middle ends: the
// blocked SIGCHLD, read through a signalfd. One that ended before it was
// made stays pending until then.
int watch_children() {
  sigset_t ended;
  ::sigemptyset(&ended);
  ::sigaddset(&ended, SIGCHLD);
  return static_cast<int>(::syscall(SYS_signalfd4, -1, &ended, _NSIG / 8, SFD_CLOEXEC));
}
int poll(pollfd* fds, unsigned count) {
  return static_cast<int>(::syscall(SYS_ppoll, fds, count, nullptr, nullptr, 0UL));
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
                              long open_max, sigset_t const* caller_mask) {
  char go = 0;
  if (!in_child::read_all(gate, &go, 1) || go != 1) in_child::exit(127);
  // The command runs with the caller's signal mask, not the middle's.
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, caller_mask, nullptr, _NSIG / 8);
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

// Waits until the command has ended (then says so over `link`) or the
// caller has sent its last byte, and answers that byte: 1 when the middle
// is to stay while an orphan of the command runs. Orphans that end
// meanwhile are reaped. Where no signalfd can be made the command's end
// goes unseen here, and the caller waits for its signal or for the event's
// end-of-file.
char watch_command(pid_t command, int link, int children) {
  pollfd watched[] = {{link, POLLIN, 0}, {children, POLLIN, 0}};
  unsigned const count = children >= 0 ? 2U : 1U;
  for (;;) {
    int const ready = in_child::poll(watched, count);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || watched[0].revents != 0) break;
    char signals[4 * sizeof(signalfd_siginfo)];
    if (in_child::read(children, signals, sizeof signals) < 0 && errno != EINTR) break;
    bool ended = false;
    for (pid_t child; (child = in_child::reap_ended()) > 0;) ended = ended || child == command;
    if (ended) {
      char const byte = 1;
      in_child::write_all(link, &byte, 1);
      break;
    }
  }
  char last = 0;
  if (!in_child::read_all(link, &last, 1)) last = 0;
  return last;
}

// The middle process: a copy of the caller with only the calling thread,
// whose own descriptors no other thread of the caller can inherit. It makes
// the event, starts the command, hands the caller the command's pid and the
// event's read end, opens the command's gate when the caller says so, sends
// back the exec's errno (0 once the exec has happened), and tells the
// caller when the command has ended.
[[noreturn]] void run_middle(char* const argv[], int link, long open_max, bool adopt,
                             sigset_t const* caller_mask) {
  if (adopt) ::syscall(SYS_prctl, PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL);
  in_child::take_default_child_action();
  int event_ends[2] = {-1, -1};
  int report[2] = {-1, -1};
  int gate[2] = {-1, -1};
  pid_t command = -1;
  if (in_child::make_pipe(event_ends) && in_child::make_pipe(report) && in_child::make_pipe(gate)) {
    command = in_child::fork();
    if (command == 0) {
      in_child::close(gate[1]);  // or a middle that dies leaves the gate shut for ever
      in_child::close(link);
      run_command(argv, event_ends[1], report[1], gate[0], open_max, caller_mask);
    }
  }
  if (!send_started(link, command, event_ends[0]) || command < 0) in_child::exit(0);
  // Now the command alone holds the write end, the report's and the
  // gate's other ends; the caller holds the read end.
  in_child::close(event_ends[0]);
  in_child::close(event_ends[1]);
  in_child::close(report[1]);
  in_child::close(gate[0]);
  char go = 0;
  if (!in_child::read_all(link, &go, 1) || go != 1) in_child::exit(0);
  if (!in_child::write_all(gate[1], &go, 1)) in_child::exit(0);
  in_child::close(gate[1]);
  int exec_error = 0;
  if (!in_child::read_all(report[0], &exec_error, sizeof exec_error)) exec_error = 0;
  in_child::close(report[0]);
  in_child::write_all(link, &exec_error, sizeof exec_error);
  if (exec_error != 0) in_child::exit(0);
  int const children = in_child::watch_children();
  char const stay = watch_command(command, link, children);
  if (children >= 0) in_child::close(children);
  in_child::close(link);
  if (stay == 1) {
    while (in_child::wait(-1) > 0) {
    }
  }
  in_child::exit(0);
}

// Whether a byte waits on the event now.
bool signal_waiting(int event) {
  pollfd ready{event, POLLIN, 0};
  char signal;
  for (;;) {
    int const got = ::poll(&ready, 1, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    ssize_t const read = ::read(event, &signal, 1);
    if (read < 0 && errno == EINTR) continue;
    return read > 0;
  }
}

}  // namespace

bool shell_start::start(char* command_line) {
  if (middle_ > 0) return false;
  int link[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, link) != 0) return false;
  // Everything the children need exists before the clone: they touch no heap.
  char shell[] = "/bin/sh";
  char dash_c[] = "-c";
  char* const argv[] = {shell, dash_c, command_line, nullptr};
  long open_max = ::sysconf(_SC_OPEN_MAX);
  if (open_max < 0) open_max = 1024;
  bool const adopt = program_adopts_orphans();

  // A cancellation inside the start would leave the middle unreaped; the
  // wait for the signal afterwards is where a cancel acts.
  int cancel_state = 0;
  ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancel_state);
  // The middle takes no signal: it lives on with the program's handlers,
  // which must not run there (a SIGCHLD handler would see the command end).
  sigset_t all;
  sigset_t caller_mask;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &caller_mask);
  pid_t const middle = clone_middle();
  if (middle == 0) {
    in_child::close(link[0]);
    run_middle(argv, link[1], open_max, adopt, &caller_mask);
  }
  ::pthread_sigmask(SIG_SETMASK, &caller_mask, nullptr);
  ::close(link[1]);

  bool started = false;
  if (middle > 0) {
    middle_ = middle;
    link_ = link[0];
    adopts_ = adopt;
    pid_t command = -1;
    bool const told = receive_started(link_, &command, &event_);
    if (told) allow_tracing_by(command);
    // The middle waits for this byte either way: a gate that only closed
    // would stay open as long as any other copy of this socket lives.
    char const go = told ? 1 : 0;
    ssize_t sent;
    while ((sent = ::send(link_, &go, 1, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    int exec_error = -1;
    started =
        told && sent == 1 && read_all(link_, &exec_error, sizeof exec_error) && exec_error == 0;
    // Nothing runs that could be waited for: the middle ends at once.
    if (!started) adopts_ = false;
  } else {
    ::close(link[0]);
  }
  if (!started) let_go();
  ::pthread_setcancelstate(cancel_state, nullptr);
  return started;
}

bool shell_start::wait_for_signal() {
  if (event_ < 0) return false;
  pollfd watched[] = {{event_, POLLIN, 0}, {link_, POLLIN, 0}};
  char signal;
  for (;;) {
    int const ready = ::poll(watched, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (watched[0].revents != 0) {
      ssize_t const got = ::read(event_, &signal, 1);
      if (got < 0 && errno == EINTR) continue;
      return got > 0;
    }
    // The command has ended, or the middle is gone: only a byte written
    // before that counts.
    return signal_waiting(event_);
  }
}

void shell_start::let_go() {
  if (middle_ <= 0) return;
  int cancel_state = 0;
  ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &cancel_state);
  char const stay = adopts_ && reap_later(middle_) ? 1 : 0;
  while (::send(link_, &stay, 1, MSG_NOSIGNAL) < 0 && errno == EINTR) {
  }
  ::close(link_);
  if (event_ >= 0) ::close(event_);
  if (stay == 0) reap(middle_);
  middle_ = -1;
  link_ = -1;
  event_ = -1;
  adopts_ = false;
  ::pthread_setcancelstate(cancel_state, nullptr);
}

}  // namespace tavik::debug::platform
