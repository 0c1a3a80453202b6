// A program that ends through std::terminate in the way its command line
// names, most of them inside a vexlo_main run. Threads print their number
// as the system gives it, for the report's to be compared with.
#include <tavik/vexlo_main.hpp>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

#if defined(_WIN32)
#  include <windows.h>
#else
#  include <sys/resource.h>
#  include <sys/syscall.h>
#  include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
unsigned long long thread_number() { return GetCurrentThreadId(); }
void no_core_dump() {}
#else
unsigned long long thread_number() { return static_cast<unsigned long long>(syscall(SYS_gettid)); }
// The abort is the point of every case: no core file for each run.
void no_core_dump() {
  rlimit const none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}
#endif

void say_thread(char const* which) {
  std::cout << which << " thread " << thread_number() << std::endl;
}

}  // namespace

namespace app {

struct journal_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

__attribute__((noinline)) void write_journal() {
  throw journal_error("journal is full");
  asm volatile("");
}

// Ends the program when write_journal throws.
__attribute__((noinline)) void flush_journal() noexcept {
  write_journal();
  asm volatile("");
}

struct transaction {
  // Throws while the stack unwinds for the exception that ends the scope.
  ~transaction() noexcept(false) { throw std::runtime_error("rollback failed"); }
};

__attribute__((noinline)) void commit() {
  transaction t;
  throw std::logic_error("commit refused");
}

}  // namespace app

namespace {

using main_function = int (*)(int, char**);

int worker_throws(int, char**) {
  std::thread worker([] {
    say_thread("worker");
    app::write_journal();
  });
  worker.join();
  return 0;
}

// The worker's exception carries the one it was thrown for.
int worker_throws_nested(int, char**) {
  std::thread worker([] {
    say_thread("worker");
    try {
      app::write_journal();
    } catch (app::journal_error const&) {
      std::throw_with_nested(std::runtime_error("cannot save the session"));
    }
  });
  worker.join();
  return 0;
}

int noexcept_violated(int, char**) {
  say_thread("main");
  app::flush_journal();
  return 0;
}

int throw_while_unwinding(int, char**) {
  say_thread("main");
  app::commit();
  return 0;
}

int terminate_without_exception(int, char**) {
  say_thread("main");
  std::terminate();
}

int terminate_while_handling(int, char**) {
  say_thread("main");
  try {
    app::write_journal();
  } catch (app::journal_error const&) {
    std::terminate();
  }
  return 0;
}

// Both workers throw as soon as both are ready.
int two_workers_throw(int, char**) {
  std::mutex m;
  std::condition_variable ready;
  int waiting = 0;
  auto const work = [&](char const* text) {
    {
      std::unique_lock<std::mutex> hold(m);
      if (++waiting == 2) ready.notify_all();
      ready.wait(hold, [&] { return waiting == 2; });
    }
    throw std::runtime_error(text);
  };
  std::thread first(work, "first");
  std::thread second(work, "second");
  first.join();
  second.join();
  return 0;
}

// A handler of the program's own, set before the report: called after it.
[[noreturn]] void own_handler() {
  std::cerr << "own handler" << std::endl;
  std::abort();
}

// Says whose handler is in place during the run.
int say_handler(int, char**) {
  std::cout << "during the run: " << (std::get_terminate() == &own_handler ? "own" : "another")
            << " handler" << std::endl;
  return 0;
}

struct named_main {
  char const* name;
  main_function function;
};

named_main const mains[] = {
    {"worker_throws", worker_throws},
    {"worker_throws_nested", worker_throws_nested},
    {"noexcept_violated", noexcept_violated},
    {"throw_while_unwinding", throw_while_unwinding},
    {"terminate_without_exception", terminate_without_exception},
    {"terminate_while_handling", terminate_while_handling},
    {"two_workers_throw", two_workers_throw},
};

main_function find(char const* name) {
  for (named_main const& m : mains)
    if (std::strcmp(m.name, name) == 0) return m.function;
  return nullptr;
}

}  // namespace

// Usage: vexlo_terminate_child [own_handler] [installed|after_return] MAIN
//   own_handler   sets a terminate handler of its own first
//   installed     runs MAIN after install_terminate_report, without vexlo_main
//   after_return  runs MAIN after a vexlo_main run that says whose handler
//                 is in place has returned, without vexlo_main
int main(int argc, char** argv) {
  no_core_dump();
  int next = 1;
  if (next < argc && std::strcmp(argv[next], "own_handler") == 0) {
    std::set_terminate(&own_handler);
    ++next;
  }
  char const* mode = "vexlo_main";
  if (next < argc &&
      (std::strcmp(argv[next], "installed") == 0 || std::strcmp(argv[next], "after_return") == 0))
    mode = argv[next++];
  main_function const chosen = next < argc ? find(argv[next]) : nullptr;
  if (!chosen) {
    std::cerr << "no such main" << std::endl;
    return 64;
  }
  if (std::strcmp(mode, "installed") == 0) {
    tavik::install_terminate_report();
    return chosen(argc, argv);
  }
  if (std::strcmp(mode, "after_return") == 0) {
    int const status = tavik::vexlo_main(say_handler, argc, argv);
    std::cout << "status " << status << std::endl;
    return chosen(argc, argv);
  }
  return tavik::vexlo_main(chosen, argc, argv);
}
