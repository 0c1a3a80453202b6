// What a monitored run costs against the bare language: a clean return, the
// debugger query, the conversion of each kind of exception, long texts, the
// translator chain, and failing runs on several threads.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <tavik/debug.hpp>
#include <tavik/execution_monitor.hpp>

#include "ratio_table.hpp"
#include "relay.hpp"

namespace vexlo_bench {
namespace {

using tavik::execution_exception;
using tavik::execution_monitor;
using callback = tavik::unit_test::callback0<int>;

std::string const query = "debugger/under_debugger";

// The cheapest honest form of the query on Linux: open, read and close the
// status file, then find TracerPid in it.
bool read_tracer_pid() {
  int const fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char status[1024];
  ssize_t const got = ::read(fd, status, sizeof status - 1);
  ::close(fd);
  if (got <= 0) return false;
  status[got] = '\0';
  char const* field = std::strstr(status, "\nTracerPid:");
  if (!field) return false;
  field += sizeof "\nTracerPid:" - 1;
  while (*field == ' ' || *field == '\t') ++field;
  return *field >= '1' && *field <= '9';
}

// --- (1) a clean return, (2) the debugger query ---------------------------

void execute_clean_return(benchmark::State& state) {
  execution_monitor monitor;
  callback const run([] { return 0; });
  for (auto _ : state) benchmark::DoNotOptimize(monitor.execute(run));
}

void call_and_query(benchmark::State& state) {
  callback const run([] { return 0; });
  for (auto _ : state) {
    benchmark::DoNotOptimize(tavik::debug::under_debugger());
    benchmark::DoNotOptimize(run());
  }
}

void under_debugger(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tavik::debug::under_debugger());
}

void tracer_pid(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(read_tracer_pid());
}

// --- (3) conversions ----------------------------------------------------

// Measures the conversion that it first checks: a benchmark that measured
// another row than the one it names would mislead.
bool converts_to(benchmark::State& state, execution_monitor& monitor, callback const& run,
                 std::string const& prefix) {
  try {
    monitor.execute(run);
  } catch (execution_exception const& e) {
    std::string const message(e.what().begin(), e.what().size());
    if (message.compare(0, prefix.size(), prefix) == 0) return true;
    state.SkipWithError(("unexpected record: " + message).c_str());
    return false;
  }
  state.SkipWithError("the run did not fail");
  return false;
}

void converted_runs(benchmark::State& state, execution_monitor& monitor, callback const& run,
                    std::string const& prefix) {
  if (!converts_to(state, monitor, run, prefix)) return;
  for (auto _ : state) {
    try {
      monitor.execute(run);
    } catch (execution_exception const& e) {
      benchmark::DoNotOptimize(e.code());
    }
  }
}

template <typename Caught>
void bare_runs(benchmark::State& state, callback const& run) {
  for (auto _ : state) {
    try {
      relay_execute(run);
    } catch (Caught const& e) {
      benchmark::DoNotOptimize(&e);
    }
  }
}

char const disk_full[] = "the disk is full";

struct located_error : std::runtime_error, tavik::exception {
  located_error()
      : std::runtime_error(disk_full), tavik::exception("write_block", "store.cpp", 42) {}
};

struct located_failure : tavik::exception {
  located_failure() : tavik::exception("write_block", "store.cpp", 42) {}
};

struct own_exception : std::exception {
  char const* what() const noexcept override { return disk_full; }
};

template <typename Caught, typename Thrower>
void add_family(ratio_table& table, std::string const& family, std::string const& row,
                std::string const& prefix, bool standard_row, Thrower thrower) {
  std::string const convert = "convert/" + family;
  std::string const bare = "bare/" + family;
  benchmark::RegisterBenchmark(convert.c_str(), [thrower, prefix](benchmark::State& state) {
    execution_monitor monitor;
    converted_runs(state, monitor, callback(thrower), prefix);
  });
  benchmark::RegisterBenchmark(bare.c_str(), [thrower](benchmark::State& state) {
    bare_runs<Caught>(state, callback(thrower));
  });
  table.add({"(3) conversion - query vs bare throw+catch",
             family + " (row " + row + ")",
             {time_of(convert), time_of(query, -1)},
             {time_of(bare)},
             standard_row ? at_most(3.0) : no_goal(),
             "ns"});
}

void register_conversions(ratio_table& table) {
  add_family<char const*>(table, "c_string", "1", "C string: ", false,
                          []() -> int { throw disk_full; });
  add_family<std::string>(table, "std_string", "2", "std::string: ", false,
                          []() -> int { throw std::string(disk_full); });
  add_family<std::bad_alloc>(table, "bad_alloc", "3", "std::bad_alloc: ", true,
                             []() -> int { throw std::bad_alloc(); });
  add_family<std::out_of_range>(table, "out_of_range", "10", "std::out_of_range: ", true,
                                []() -> int { throw std::out_of_range(disk_full); });
  add_family<std::runtime_error>(table, "runtime_error", "15", "std::runtime_error: ", true,
                                 []() -> int { throw std::runtime_error(disk_full); });
  add_family<located_error>(table, "runtime_error_located", "15", "std::runtime_error: ", true,
                            []() -> int { throw located_error(); });
  add_family<own_exception>(table, "std_exception", "16", "std::exception: ", true,
                            []() -> int { throw own_exception(); });
  add_family<located_failure>(table, "tavik_exception", "17", "unknown tavik::exception", false,
                              []() -> int { throw located_failure(); });
  add_family<int>(table, "unknown_type", "21", "unknown type", false, []() -> int { throw 42; });
  add_family<execution_exception>(
      table, "execution_exception", "20", "ready-made", false, []() -> int {
        throw execution_exception(execution_exception::uncaught_exception_error,
                                  "ready-made record",
                                  execution_exception::location("store.cpp", 7, "flush"));
      });
}

// --- (4) long texts and the translator chain ------------------------------

// Throws copies of one prepared object, so that the thrower's cost does not
// grow with the text and only the conversion's can.
struct throw_copy_of {
  std::runtime_error const* prototype;
  int operator()() const { throw *prototype; }
};

struct unrelated_error {};

constexpr int text_lengths[] = {10, 100, 510, 1000, 10000};
constexpr int chain_depths[] = {0, 1, 4, 16};

void register_lengths_and_chains(ratio_table& table) {
  auto const convert = [](int length) { return "convert_length/" + std::to_string(length); };
  auto const bare = [](int length) { return "bare_length/" + std::to_string(length); };
  for (int const length : text_lengths) {
    benchmark::RegisterBenchmark(convert(length).c_str(), [length](benchmark::State& state) {
      std::runtime_error const prototype(std::string(static_cast<std::size_t>(length), 'x'));
      execution_monitor monitor;
      converted_runs(state, monitor, callback(throw_copy_of{&prototype}), "std::runtime_error: x");
    });
    benchmark::RegisterBenchmark(bare(length).c_str(), [length](benchmark::State& state) {
      std::runtime_error const prototype(std::string(static_cast<std::size_t>(length), 'x'));
      bare_runs<std::runtime_error>(state, callback(throw_copy_of{&prototype}));
    });
  }
  // The conversion's own cost, that is without the query and the bare throw,
  // against the same at the longest text that fits the message.
  auto const overhead = [&](int length) {
    return std::vector<term>{time_of(convert(length)), time_of(query, -1),
                             time_of(bare(length), -1)};
  };
  for (int const length : text_lengths) {
    table.add({"(4) conversion cost by text length, vs 510", std::to_string(length) + " characters",
               overhead(length), overhead(510), length > 510 ? at_most(1.1) : no_goal(), "ns"});
  }

  auto const chain = [](int depth) { return "convert_chain/" + std::to_string(depth); };
  for (int const depth : chain_depths) {
    benchmark::RegisterBenchmark(chain(depth).c_str(), [depth](benchmark::State& state) {
      std::runtime_error const prototype(disk_full);
      execution_monitor monitor;
      for (int link = 0; link < depth; ++link) {
        monitor.register_exception_translator<unrelated_error>([](unrelated_error const&) {});
      }
      converted_runs(state, monitor, callback(throw_copy_of{&prototype}), "std::runtime_error: ");
    });
  }
  for (int const depth : {1, 4, 16}) {
    // Linear: each link costs what the average link of a 4-link chain costs.
    table.add({"(4) cost of the chain, vs 4-link chain per link",
               std::to_string(depth) + (depth == 1 ? " link" : " links"),
               {time_of(chain(depth)), time_of(chain(0), -1)},
               {time_of(chain(4), depth / 4.0), time_of(chain(0), -depth / 4.0)},
               no_goal(),
               "ns"});
  }
}

// --- (5) threads ----------------------------------------------------------

constexpr int thread_counts[] = {1, 2, 4, 8};

// Each thread has its own monitor and its own exception object.
void failing_runs_per_thread(benchmark::State& state) {
  std::runtime_error const own(disk_full);
  execution_monitor monitor;
  callback const run(throw_copy_of{&own});
  if (!converts_to(state, monitor, run, "std::runtime_error: ")) return;
  for (auto _ : state) {
    try {
      monitor.execute(run);
    } catch (execution_exception const& e) {
      benchmark::DoNotOptimize(e.code());
    }
  }
  state.SetItemsProcessed(state.iterations());
}

// The two parts of a failing run on their own, to tell which one stops
// scaling.
void queries_per_thread(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(tavik::debug::under_debugger());
  state.SetItemsProcessed(state.iterations());
}

void bare_throws_per_thread(benchmark::State& state) {
  std::runtime_error const own(disk_full);
  bare_runs<std::runtime_error>(state, callback(throw_copy_of{&own}));
  state.SetItemsProcessed(state.iterations());
}

void register_threads(ratio_table& table) {
  struct measured {
    char const* name;
    void (*function)(benchmark::State&);
    char const* label;
    bool with_goal;
  };
  measured const all[] = {
      {"threads/failing_run", &failing_runs_per_thread, "failing runs", true},
      {"threads/under_debugger", &queries_per_thread, "debugger queries alone", false},
      {"threads/bare_throw", &bare_throws_per_thread, "bare throws alone", false},
  };
  for (measured const& m : all) {
    auto* registered = benchmark::RegisterBenchmark(m.name, m.function);
    for (int const threads : thread_counts) registered->Threads(threads);
    registered->UseRealTime();
    auto const at = [&](int threads) {
      return std::string(m.name) + "/real_time/threads:" + std::to_string(threads);
    };
    for (int const threads : thread_counts) {
      if (threads == 1) continue;
      table.add({"(5) runs per second vs linear scaling",
                 std::string(m.label) + ", " + std::to_string(threads) + " threads",
                 {rate_of(at(threads))},
                 {rate_of(at(1), threads)},
                 m.with_goal ? at_least(0.8) : no_goal(),
                 "/s"});
    }
  }
}

}  // namespace

void register_monitor_benchmarks(ratio_table& table) {
  benchmark::RegisterBenchmark("execute/clean_return", &execute_clean_return);
  benchmark::RegisterBenchmark("baseline/call_and_query", &call_and_query);
  benchmark::RegisterBenchmark(query.c_str(), &under_debugger);
  benchmark::RegisterBenchmark("baseline/read_tracer_pid", &tracer_pid);
  table.add({"(1)(2) against the bare platform",
             "execute, clean return",
             {time_of("execute/clean_return")},
             {time_of("baseline/call_and_query")},
             at_most(1.1),
             "ns"});
  table.add({"(1)(2) against the bare platform",
             "under_debugger()",
             {time_of(query)},
             {time_of("baseline/read_tracer_pid")},
             at_most(1.1),
             "ns"});

  register_conversions(table);
  register_lengths_and_chains(table);
  register_threads(table);
}

}  // namespace vexlo_bench
