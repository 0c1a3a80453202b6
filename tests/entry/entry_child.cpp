// A program whose main hands the main functions named on its command line,
// one after the other, to vexlo_main. After each call but the last it
// prints that call's status; it exits with the last one.
#include "support/environment.hpp"

#include <tavik/execution_monitor.hpp>
#include <tavik/throw.hpp>
#include <tavik/vexlo_main.hpp>

#include <pthread.h>
#include <semaphore.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

// Named functions three calls deep for the throw-site trace: the thrower is
// std::stoi, called by the innermost.
namespace entry_trace {
__attribute__((noinline)) int parse_port(std::string const& text) {
  int const port = std::stoi(text);
  asm volatile("");
  return port;
}
__attribute__((noinline)) int read_settings(std::string const& text) {
  int const port = parse_port(text);
  asm volatile("");
  return port + 1;
}
__attribute__((noinline)) int start_server(std::string const& text) {
  int const port = read_settings(text);
  asm volatile("");
  return port - 1;
}
// A throw of the library's own, TAVIK_THROW, whose helpers are left out.
__attribute__((noinline)) int check_port(int port) {
  if (port < 1024) TAVIK_THROW(std::out_of_range("port below 1024"));
  asm volatile("");
  return port;
}
// Everything the trace keeps, cut: the outer exception thrown 40 calls
// deep, with 9 levels nested in it, the second innermost with a text of
// 256 characters. Its levels say "level 9" down to "level 1".
// Each level may return, for all the compiler knows: built by mingw-w64 for
// 64-bit Windows, a catch-all round the call of a function that never
// returns took nothing there, and the innermost exception went on alone.
__attribute__((noinline)) int nest_levels(int left) {
  if (left < 1) return 0;
  if (left == 1) throw std::invalid_argument(std::string(256, 't'));
  try {
    int const below = nest_levels(left - 1);
    asm volatile("");
    return below + 1;
  } catch (...) {
    std::throw_with_nested(std::runtime_error("level " + std::to_string(left)));
  }
}
__attribute__((noinline)) int throw_deep(int depth) {
  if (depth == 0) return nest_levels(10);
  int const result = throw_deep(depth - 1);
  asm volatile("");
  return result + 1;
}
// The three ways to throw an exception once more: each rethrower is the
// first frame, and the exception is std::stoi's, thrown in parse_port.
__attribute__((noinline)) int relay_port(std::string const& text) {
  try {
    return start_server(text);
  } catch (...) {
    throw;
  }
}
__attribute__((noinline)) int hand_back_port(std::string const& text) {
  std::exception_ptr failure;
  try {
    return start_server(text);
  } catch (...) {
    failure = std::current_exception();
  }
  std::rethrow_exception(failure);
}
__attribute__((noinline)) int wait_for_port(std::string const& text) {
  std::future<int> port = std::async(std::launch::async, [&text] { return start_server(text); });
  int const value = port.get();
  asm volatile("");
  return value;
}
// A cause that carries its place.
__attribute__((noinline)) void lock_store() { TAVIK_THROW(std::runtime_error("store locked")); }
__attribute__((noinline)) int open_store() {
  try {
    lock_store();
  } catch (...) {
    std::throw_with_nested(std::runtime_error("cannot open the store"));
  }
  return 0;
}
// A name of some 600 characters, most of them its parameters' types.
using settings = std::map<std::string, std::map<std::string, std::string>>;
__attribute__((noinline)) int merge_settings(settings const& first, settings const& second,
                                             settings const& third) {
  if (first.size() + second.size() + third.size() == 0) throw std::runtime_error("no settings");
  asm volatile("");
  return 0;
}
}  // namespace entry_trace

namespace {

void set_confirm(char const* value) { vexlo_test::set_environment("TAVIK_VEXLO_CONFIRM", value); }

using main_function = int (*)(int, char**);

// Posted as the main thread's last act, once its unwinding is done: the
// destructor of a thread-specific value runs after that, as the thread ends.
// (Joining the main thread would say the same, but the thread sanitizer
// cannot follow a join of the main thread.)
sem_t main_thread_ended;
pthread_key_t main_thread_end;

// Waits for the main thread's end, then reports that the process went on
// and ends it. (Left to itself, the process would end with its last thread,
// but the thread sanitizer keeps a thread of its own to the end.)
void* outlive_the_main_thread(void*) {
  while (sem_wait(&main_thread_ended) != 0) {
  }
  std::cout << "the process goes on after its main thread" << std::endl;
  std::exit(0);
}

// Ends the thread that runs vexlo_main, from inside the run.
int end_main_thread(int, char**) {
  if (sem_init(&main_thread_ended, 0, 0) != 0 ||
      pthread_key_create(&main_thread_end, [](void*) { sem_post(&main_thread_ended); }) != 0 ||
      pthread_setspecific(main_thread_end, &main_thread_end) != 0)
    return 70;
  pthread_t other;
  if (pthread_create(&other, nullptr, &outlive_the_main_thread, nullptr) != 0) return 70;
  pthread_exit(nullptr);
  return 0;  // not reached; winpthreads does not declare pthread_exit noreturn
}

struct named_main {
  char const* name;
  main_function function;
};

named_main const mains[] = {
    {"return_0", [](int, char**) { return 0; }},
    {"return_3", [](int, char**) { return 3; }},
    {"return_minus_1", [](int, char**) { return -1; }},
    {"return_200", [](int, char**) { return 200; }},
    {"return_255_in_hex",
     [](int, char**) {
       std::cout << std::hex;
       return 255;
     }},
    {"throw_c_string", [](int, char**) -> int { throw "disk full"; }},
    {"throw_std_string", [](int, char**) -> int { throw std::string("no such user"); }},
    {"throw_out_of_range", [](int, char**) -> int { throw std::out_of_range("index 7"); }},
    {"throw_tavik_exception",
     [](int, char**) -> int { throw tavik::exception("load_config", "config.cpp", 42); }},
    {"throw_system_error",
     [](int, char**) -> int {
       errno = ENOENT;
       throw tavik::system_error("open(\"settings.ini\")");
     }},
    {"throw_execution_exception",
     [](int, char**) -> int {
       static char const message[] = "checksum mismatch";
       throw tavik::execution_exception(
           static_cast<tavik::execution_exception::error_code>(-7),
           tavik::unit_test::const_string(message),
           tavik::execution_exception::location("check.cpp", 9, "verify"));
     }},
    {"throw_execution_exception_empty",
     [](int, char**) -> int {
       throw tavik::execution_exception(tavik::execution_exception::uncaught_exception_error,
                                        tavik::unit_test::const_string(),
                                        tavik::execution_exception::location(nullptr, 0, nullptr));
     }},
    {"throw_long_record_outside_the_codes",
     [](int, char**) -> int {
       // Longer than any message the monitor makes, and no NUL after it.
       static std::string const message(600, 'x');
       throw tavik::execution_exception(
           static_cast<tavik::execution_exception::error_code>(INT32_MIN),
           tavik::unit_test::const_string(message.data(), message.size()),
           tavik::execution_exception::location(nullptr, 4294967295u, nullptr));
     }},
    {"throw_record_shorter_than_its_text",
     [](int, char**) -> int {
       // The range ends inside a NUL-terminated text: only the range is the message.
       static char const text[] = "checksum mismatch";
       throw tavik::execution_exception(tavik::execution_exception::uncaught_exception_error,
                                        tavik::unit_test::const_string(text, 8),
                                        tavik::execution_exception::location(nullptr, 0, nullptr));
     }},
    {"throw_int", [](int, char**) -> int { throw 42; }},
    {"abort_run", [](int, char**) -> int { throw tavik::execution_aborted(); }},
    {"set_confirm_no",
     [](int, char**) {
       set_confirm("no");
       return 0;
     }},
    {"clear_confirm",
     [](int, char**) {
       set_confirm(nullptr);
       return 0;
     }},
    {"untied_return_3",
     [](int, char**) {
       std::cerr.tie(nullptr);
       return 3;
     }},
    {"untied_throw",
     [](int, char**) -> int {
       std::cerr.tie(nullptr);
       throw "late failure";
     }},
    {"partial_line_return_3",
     [](int, char**) {
       std::cout << "partial";
       return 3;
     }},
    {"partial_printf_throw",
     [](int, char**) -> int {
       std::printf("partial");
       throw "late failure";
     }},
    {"print_return_0",
     [](int, char**) {
       std::cout << "result: 42" << '\n';
       return 0;
     }},
    {"printf_return_0",
     [](int, char**) {
       std::printf("result: 42\n");
       return 0;
     }},
    {"unsynced_print_return_0",
     [](int, char**) {
       // The C++ stream with a buffer of its own, apart from C stdio's.
       std::ios_base::sync_with_stdio(false);
       std::cout << "result: 42" << '\n';
       return 0;
     }},
    {"end_main_thread", &end_main_thread},
    {"throw_from_stoi", [](int, char**) { return entry_trace::start_server("eighty"); }},
    {"throw_located", [](int, char**) { return entry_trace::check_port(80); }},
    {"throw_nested",
     [](int, char**) -> int {
       try {
         return entry_trace::start_server("eighty");
       } catch (std::exception const&) {
         std::throw_with_nested(std::runtime_error("cannot start the server"));
       }
     }},
    // A cause whose text would write a frame line of its own.
    {"throw_nested_forged",
     [](int, char**) -> int {
       try {
         throw std::runtime_error("bad\n**** thrown from:\n  #0 forged\r\x1b[2K");
       } catch (std::exception const&) {
         std::throw_with_nested(std::runtime_error("outer"));
       }
     }},
    {"set_trace_and_throw",
     [](int, char**) -> int {
       vexlo_test::set_environment("TAVIK_VEXLO_TRACE", "yes");
       return entry_trace::start_server("eighty");
     }},
    {"throw_cut_everywhere", [](int, char**) { return entry_trace::throw_deep(40); }},
    {"rethrow_in_catch", [](int, char**) { return entry_trace::relay_port("eighty"); }},
    {"rethrow_exception_ptr", [](int, char**) { return entry_trace::hand_back_port("eighty"); }},
    {"rethrow_from_future", [](int, char**) { return entry_trace::wait_for_port("eighty"); }},
    {"throw_located_cause", [](int, char**) { return entry_trace::open_store(); }},
    {"throw_nested_int",
     [](int, char**) -> int {
       try {
         throw 42;
       } catch (...) {
         std::throw_with_nested(std::runtime_error("outer"));
       }
     }},
    {"throw_long_name",
     [](int, char**) {
       entry_trace::settings const none;
       return entry_trace::merge_settings(none, none, none);
     }},
    {"throw_long_what",
     [](int, char**) -> int { throw std::runtime_error(std::string(600, 'm')); }},
    {"null", nullptr},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: vexlo_entry_child MAIN_FUNCTION...\n";
    return 64;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    named_main const* chosen = nullptr;
    for (named_main const& m : mains)
      if (std::strcmp(m.name, argv[i]) == 0) chosen = &m;
    if (!chosen) {
      std::cerr << "no main function named " << argv[i] << "\n";
      return 64;
    }
    if (i > 1) std::cout << "status " << status << std::endl;
    status = tavik::vexlo_main(chosen->function, argc, argv);
  }
  return status;
}
