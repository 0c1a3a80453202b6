// The main of every GoogleTest program of the suite: GoogleTest's own, plus
// a listener that fails the program for a skip that skip_policy.hpp does not
// allow on this target, for a disabled test, and for a run that selected no
// test at all (a filter that no longer matches).
#include "support/skip_policy.hpp"

#include <gtest/gtest.h>

#include <unwind.h>

#include <cstdio>
#include <cstring>
#include <string>

#if defined(_WIN32)
#  define WIN32_LEAN_AND_MEAN
#  include <windows.h>
#else
#  include <dlfcn.h>
#  include <fcntl.h>
#  include <sched.h>
#  include <sys/mman.h>
#  include <sys/mount.h>
#  include <sys/syscall.h>
#  include <sys/wait.h>
#  include <unistd.h>

#  include <cerrno>
#  include <fstream>
#endif

#ifndef VEXLO_TEST_TARGET
#  error "VEXLO_TEST_TARGET names the target the suite is built for"
#endif

namespace vexlo_test {

// A fact of the unwinder the suite was built with.
bool search_walk_stops_short() {
#if defined(__ARM_EABI_UNWINDER__)
  return true;
#else
  return false;
#endif
}

#if defined(_WIN32)
bool traced() { return IsDebuggerPresent() != 0; }
// The policy table takes the address of each of these functions, so they must exist on Windows
// too. The entries that name them are for Linux targets, and the gate compares the target before
// it calls a condition, so the fixed answers here are not asked for on win32 or win64.
bool pid_namespace_refused() { return true; }
bool private_mount_refused() { return true; }
bool not_root() { return true; }
bool signalless_child_refused() { return true; }
bool freed_place_not_reused() { return true; }
bool program_start_refused() { return true; }
bool second_module_report_refused() { return false; }
#else
bool not_root() { return ::geteuid() != 0; }

// The kernel writes the tracer's process id after a tab, 0 when there is none. "TracerPid:\t0"
// holds nothing but tab and zero past index 10, so the search gives npos and the answer is false;
// "TracerPid:\t4021" stops at the 4 and gives true. A status file that cannot be opened reads as
// not traced.
bool traced() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 10, "TracerPid:") == 0)
      return line.find_first_not_of("\t 0", 10) != line.npos;
  return false;
}

bool pid_namespace_refused() {
  pid_t const child = ::fork();
  if (child < 0) return true;
  // The unshare would change where this process's later children are born, so only the child does
  // it. It leaves by _exit, which runs no exit handlers and flushes no copied stdio buffers.
  if (child == 0) ::_exit(::unshare(CLONE_NEWPID) == 0 ? 0 : 1);
  int status = 0;
  return ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}

bool private_mount_refused() {
  pid_t const child = ::fork();
  if (child < 0) return true;
  if (child == 0) {
    // Only a privileged process may make a mount namespace; another user gets that right inside a
    // new user namespace, made in the same call. The tree is then made private before the tmpfs
    // goes on, so that the mount cannot spread to the parent's namespace.
    int const flags = ::geteuid() == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS;
    ::_exit(::unshare(flags) == 0 &&
                    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    ::mount("none", "/usr/lib/debug", "tmpfs", 0, nullptr) == 0
                ? 0
                : 1);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}

// Asked once: the answer is the system's.
bool signalless_child_refused() {
  static bool const refused = [] {
    // The low byte of the clone flags is the end signal, so flags of 0 ask for none. With a null
    // stack the child goes on with a copy of this one, as after a fork. The argument order differs
    // between architectures, which does not matter while all are 0.
    long const child = ::syscall(SYS_clone, 0L, 0L, 0L, 0L, 0L);
    if (child == 0) ::_exit(0);
    if (child < 0) return true;
    // A child that ends without SIGCHLD is passed over by a plain waitpid; __WCLONE is what lets
    // it be reaped here.
    int status = 0;
    ::waitpid(static_cast<pid_t>(child), &status, __WCLONE);
    return false;
  }();
  return refused;
}

bool freed_place_not_reused() {
  std::size_t const size = std::size_t{1} << 20;
  void* const first = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (first == MAP_FAILED) return true;
  ::munmap(first, size);
  // The same size is asked for again at once, so a system that reuses places has a fitting hole at
  // the first address.
  void* const second = ::mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (second == MAP_FAILED) return true;
  ::munmap(second, size);
  return second != first;
}

bool program_start_refused() {
  static bool const refused = [] {
    pid_t const child = ::fork();
    if (child < 0) return true;
    if (child == 0) {
      // The started copy prints its list of tests, which must not mix with this run's output.
      // Listing also keeps it from running any test, and so from starting further copies.
      int const null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl("/proc/self/exe", "program_start_refused", "--gtest_list_tests", nullptr);
      ::_exit(errno == ENOEXEC ? 100 : 101);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) != child ||
           (WIFEXITED(status) && WEXITSTATUS(status) >= 100);
  }();
  return refused;
}

// Asked of libdw.so.1 itself, with declarations of our own: one session
// reports the process's modules twice, as the symbolizer does once a
// module was loaded. Without libdw there is nothing to refuse.
bool second_module_report_refused() {
  static bool const refused = [] {
    void* const libdw = ::dlopen("libdw.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!libdw) return false;
    // This must keep the member order of libdwfl's own callback structure, since the library reads
    // it by position and no header checks it.
    struct callbacks {
      void* find_elf;
      void* find_debuginfo;
      void* section_address;
      char** debuginfo_path;
    };
    using begin_f = void* (*)(callbacks const*);
    using report_begin_f = void (*)(void*);
    using proc_report_f = int (*)(void*, pid_t);
    using report_end_f = int (*)(void*, void*, void*);
    using end_f = void (*)(void*);
    auto const begin = reinterpret_cast<begin_f>(::dlsym(libdw, "dwfl_begin"));
    auto const report_begin = reinterpret_cast<report_begin_f>(::dlsym(libdw, "dwfl_report_begin"));
    auto const proc_report =
        reinterpret_cast<proc_report_f>(::dlsym(libdw, "dwfl_linux_proc_report"));
    auto const report_end = reinterpret_cast<report_end_f>(::dlsym(libdw, "dwfl_report_end"));
    auto const end = reinterpret_cast<end_f>(::dlsym(libdw, "dwfl_end"));
    static char* no_path = nullptr;
    callbacks const with{::dlsym(libdw, "dwfl_linux_proc_find_elf"),
                         ::dlsym(libdw, "dwfl_standard_find_debuginfo"), nullptr, &no_path};
    bool answer = false;
    void* const session =
        begin && report_begin && proc_report && report_end && end ? begin(&with) : nullptr;
    if (session) {
      for (int round = 0; round < 2; ++round) {
        report_begin(session);
        bool const reported = proc_report(session, ::getpid()) == 0;
        // The report is ended even after a failed one, as each begin needs its end. A failure in
        // round 1 answers true; a failure in round 0 alone leaves false.
        if (report_end(session, nullptr, nullptr) != 0 || !reported) answer = round == 1;
      }
      end(session);
    }
    ::dlclose(libdw);
    return answer;
  }();
  return refused;
}
#endif

namespace {

// The blanks put around both strings make only whole names match: "linux-arm" is not found in
// "linux-aarch64 linux-armhf", while "linux-armhf" is, though it stands last.
bool names_target(char const* targets, char const* target) {
  if (std::strcmp(targets, "*") == 0) return true;
  std::string const list = std::string(" ") + targets + " ";
  return list.find(std::string(" ") + target + " ") != std::string::npos;
}

// The only wildcard is a whole suite, as in "Query.*"; anything else must equal the full name.
bool names_test(char const* pattern, std::string const& suite, std::string const& name) {
  std::string const p = pattern;
  if (p == suite + ".*") return true;
  return p == suite + "." + name;
}

class skip_gate : public testing::EmptyTestEventListener {
 public:
  int refused = 0;

 private:
  // Without this, a reason from an earlier test could be matched against a later one's skip.
  void OnTestStart(testing::TestInfo const&) override { reason_.clear(); }
  void OnTestPartResult(testing::TestPartResult const& result) override {
    if (result.skipped()) reason_ = result.message();
  }
  void OnTestEnd(testing::TestInfo const& test) override {
    if (!test.result()->Skipped()) return;
    // One test may have several entries, so a mismatch moves on to the next. On linux-libc++ a
    // cancelled-thread skip first meets "AttachThreads.*", fails on its reason, and is allowed by
    // its own entry. The condition comes last because it may fork or map memory.
    for (allowed_skip const& allowed : skip_policy) {
      if (!names_test(allowed.test, test.test_suite_name(), test.name())) continue;
      if (!names_target(allowed.targets, VEXLO_TEST_TARGET)) continue;
      if (reason_ != allowed.reason) continue;
      if (allowed.only_if && !allowed.only_if()) continue;
      return;
    }
    ++refused;
    std::printf(
        "[ REFUSED  ] %s.%s skipped on %s (\"%s\"): tests/support/skip_policy.hpp "
        "allows no such skip\n",
        test.test_suite_name(), test.name(), VEXLO_TEST_TARGET, reason_.c_str());
    std::fflush(stdout);
  }
  void OnTestProgramEnd(testing::UnitTest const& unit) override {
    if (unit.disabled_test_count() != 0) {
      ++refused;
      std::printf("[ REFUSED  ] %d disabled tests: a test of the suite runs or goes\n",
                  unit.disabled_test_count());
    }
    if (unit.test_to_run_count() == 0) {
      ++refused;
      std::printf("[ REFUSED  ] no test selected\n");
    }
    std::fflush(stdout);
  }

  std::string reason_;
};

}  // namespace
}  // namespace vexlo_test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Owned by GoogleTest once appended; kept to read its count after the run.
  auto* const gate = new vexlo_test::skip_gate;
  testing::UnitTest::GetInstance()->listeners().Append(gate);
  int const status = RUN_ALL_TESTS();
  // A skip leaves GoogleTest's status at 0, so the gate's count decides only then; a failing
  // status is passed on unchanged.
  if (status != 0) return status;
  return gate->refused == 0 ? 0 : 1;
}
