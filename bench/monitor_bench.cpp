// What a monitored run costs against the bare language: a clean return, the
// debugger query, the conversion of each kind of exception, long texts, the
// translator chain, and failing runs on several threads.
#include "paired_runs.hpp"
#include "ratio_table.hpp"
#include "relay.hpp"
#include "support/throwing_cases.hpp"
#include "throwers.hpp"

#include <tavik/debug.hpp>
#include <tavik/execution_monitor.hpp>

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vexlo_bench {
namespace {

using tavik::execution_exception;
using tavik::execution_monitor;
using callback = tavik::unit_test::callback0<int>;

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

// Measures the conversion that it first checks: a benchmark that measured
// another row than the one it names would mislead.
bool converts_to(benchmark::State& state, execution_monitor& monitor, callback const& run,
                 std::string const& prefix) {
  try {
    monitor.execute(run);
  } catch (execution_exception const& e) {
    std::string const message = vexlo_test::text(e.what());
    if (message.compare(0, prefix.size(), prefix) == 0) return true;
    state.SkipWithError(("unexpected record: " + message).c_str());
    return false;
  }
  state.SkipWithError("the run did not fail");
  return false;
}

std::function<void()> failing_run(execution_monitor& monitor, callback const& run) {
  return [&monitor, &run] {
    try {
      monitor.execute(run);
    } catch (execution_exception const& e) {
      benchmark::DoNotOptimize(e.code());
    }
  };
}

std::function<void()> debugger_query() {
  return [] { benchmark::DoNotOptimize(tavik::debug::under_debugger()); };
}

// The same object thrown from the same callable, caught through as many
// frames as under execute.
template <typename Caught>
std::function<void()> bare_run(callback const& run) {
  return [&run] {
    try {
      relay_execute(run);
    } catch (Caught const& e) {
      benchmark::DoNotOptimize(&e);
    }
  };
}

// --- (1) a clean return, (2) the debugger query ---------------------------

void clean_return(benchmark::State& state) {
  execution_monitor monitor;
  callback const run([] { return 0; });
  paired_runs(state, {"execute", "call_and_query"},
              {[&] { benchmark::DoNotOptimize(monitor.execute(run)); },
               [&] {
                 benchmark::DoNotOptimize(tavik::debug::under_debugger());
                 benchmark::DoNotOptimize(run());
               }});
}

void debugger_queries(benchmark::State& state) {
  paired_runs(state, {"under_debugger", "read_tracer_pid"},
              {debugger_query(), [] { benchmark::DoNotOptimize(read_tracer_pid()); }});
}

// --- (3) conversions ----------------------------------------------------

std::vector<std::string> const conversion_parts = {"conversion", "query", "bare", "query_then_bare",
                                                   "users_view"};

// With the capture off: the row's own cost, which one goal is about; the
// capture's is measured apart below, by depth. And the run as users have
// it, a monitor as it is made (the capture on), which the other goal is
// about.
template <typename Caught>
void conversions(benchmark::State& state, callback const& run, std::string const& prefix) {
  execution_monitor monitor, as_made;
  monitor.capture_throw_site = false;
  if (!converts_to(state, monitor, run, prefix) || !converts_to(state, as_made, run, prefix))
    return;
  auto const query = debugger_query();
  auto const bare = bare_run<Caught>(run);
  paired_runs(state, conversion_parts,
              {failing_run(monitor, run), query, bare,
               [&] {
                 query();
                 bare();
               },
               failing_run(as_made, run)});
  // The conversion's own cost, taken within each repetition, where the
  // parts were timed side by side; and the bare throw as the conversion
  // runs, just after the kernel's work for a query.
  state.counters["own_cost"] = state.counters["conversion"] - state.counters["query"];
  state.counters["bare_after_query"] = state.counters["query_then_bare"] - state.counters["query"];
  state.counters["users_view_cost"] = state.counters["users_view"] - state.counters["query"];
}

void register_conversions(ratio_table& table) {
  std::vector<std::string> names;
  std::set<std::string> goal_rows;
  vexlo_test::for_each_throwing_case([&](auto const& c) {
    if (!is_measured(c.name)) return;
    using thrown = typename std::decay_t<decltype(c)>::thrown_type;
    std::string const name = std::string("conversion/") + c.name;
    names.push_back(name);
    auto const make = c.make;
    std::string const message = c.expected.message;
    benchmark::RegisterBenchmark(name.c_str(), [make, message](benchmark::State& state) {
      conversions<thrown>(state, callback([make]() -> int { throw make(); }), message);
    });
    // The goals hold for the rows of the strings and the standard classes.
    bool const with_goal = std::is_base_of<std::exception, thrown>::value ||
                           std::is_same<thrown, char const*>::value ||
                           std::is_same<thrown, std::string>::value;
    table.add({"(3) conversion - query vs bare throw+catch, capture off",
               c.name,
               {counter_of(name, "own_cost")},
               {counter_of(name, "bare")},
               with_goal ? at_most(3.0) : no_goal(),
               "ns"});
    if (with_goal) goal_rows.insert(name);
  });
  // What users see: a monitor as it is made, the capture on.
  for (std::string const& name : names) {
    table.add({"(3) users' view: failing execute - query vs bare throw+catch",
               name.substr(name.find('/') + 1),
               {counter_of(name, "users_view_cost")},
               {counter_of(name, "bare")},
               goal_rows.count(name) ? at_most(3.5) : no_goal(),
               "ns"});
  }
  // Both sides the same shape, a query and then the work, less the query:
  // what the conversion costs beside a bare throw that starts as cold.
  for (std::string const& name : names) {
    table.add({"(3) the same, both just after a query",
               name.substr(name.find('/') + 1),
               {counter_of(name, "own_cost")},
               {counter_of(name, "bare_after_query")},
               no_goal(),
               "ns"});
  }
}

// A standard row looks for a tavik::exception part by a rethrow, but not in
// an object of the row's class itself. The two conversions side by side,
// each less a query: what the rethrow costs.
void location_search(benchmark::State& state) {
  execution_monitor exact_monitor, derived_monitor;
  exact_monitor.capture_throw_site = false;
  derived_monitor.capture_throw_site = false;
  callback const exact([]() -> int { throw std::out_of_range("derived range"); });
  callback const derived([]() -> int { throw vexlo_test::cases::derived_out_of_range(); });
  if (!converts_to(state, exact_monitor, exact, "std::out_of_range: derived range") ||
      !converts_to(state, derived_monitor, derived, "std::out_of_range: derived range")) {
    return;
  }
  paired_runs(
      state, {"exact", "derived", "query"},
      {failing_run(exact_monitor, exact), failing_run(derived_monitor, derived), debugger_query()});
  state.counters["exact_own"] = state.counters["exact"] - state.counters["query"];
  state.counters["derived_own"] = state.counters["derived"] - state.counters["query"];
}

void register_location_search(ratio_table& table) {
  benchmark::RegisterBenchmark("location_search", &location_search);
  table.add({"(3) the search for a location: rethrow vs none",
             "derived out_of_range vs out_of_range",
             {counter_of("location_search", "derived_own")},
             {counter_of("location_search", "exact_own")},
             no_goal(),
             "ns"});
}

// --- (3) the throw site ----------------------------------------------------

std::string part_name(char const* prefix, int value) { return prefix + std::to_string(value); }

constexpr int throw_depths[] = {0, 10, 30};

// A failing run with the capture and without it, and the bare throw of the
// same object from the same depth, side by side: the capture's cost is the
// difference of the first two.
void capture_depths_side_by_side(benchmark::State& state) {
  std::runtime_error const prototype(disk_full);
  std::vector<std::string> names;
  std::vector<std::unique_ptr<execution_monitor>> monitors;
  std::vector<std::unique_ptr<callback const>> runs;
  std::vector<std::function<void()>> parts;
  for (int const depth : throw_depths) {
    runs.emplace_back(new callback(deep_thrower{&prototype, depth}));
    for (bool const capture : {true, false}) {
      monitors.emplace_back(new execution_monitor);
      monitors.back()->capture_throw_site = capture;
      if (!converts_to(state, *monitors.back(), *runs.back(), "std::runtime_error: ")) return;
      names.push_back(part_name(capture ? "capture_" : "no_capture_", depth));
      parts.push_back(failing_run(*monitors.back(), *runs.back()));
    }
    names.push_back(part_name("bare_", depth));
    parts.push_back(bare_run<std::runtime_error>(*runs.back()));
  }
  paired_runs(state, names, parts);
  for (int const depth : throw_depths) {
    state.counters[part_name("capture_cost_", depth)] =
        state.counters[part_name("capture_", depth)] -
        state.counters[part_name("no_capture_", depth)];
  }
}

// An exception that the callable catches itself, under execute and called
// directly after a query: the probe is never asked.
void caught_below(benchmark::State& state) {
  execution_monitor monitor;
  std::runtime_error const prototype(disk_full);
  callback const run([&prototype] {
    try {
      throw prototype;
    } catch (std::runtime_error const& e) {
      benchmark::DoNotOptimize(&e);
    }
    return 0;
  });
  paired_runs(state, {"execute", "call_and_query"},
              {[&] { benchmark::DoNotOptimize(monitor.execute(run)); },
               [&] {
                 benchmark::DoNotOptimize(tavik::debug::under_debugger());
                 benchmark::DoNotOptimize(run());
               }});
}

void register_throw_site(ratio_table& table) {
  benchmark::RegisterBenchmark("capture_depths", &capture_depths_side_by_side);
  for (int const depth : throw_depths) {
    table.add({"(3) the capture's cost vs one bare throw+catch, same depth",
               "depth " + std::to_string(depth),
               {counter_of("capture_depths", part_name("capture_cost_", depth))},
               {counter_of("capture_depths", part_name("bare_", depth))},
               at_most(1.0),
               "ns"});
  }
  for (int const depth : throw_depths) {
    table.add({"(3) a failing run without the capture vs bare throw+catch, same depth",
               "depth " + std::to_string(depth),
               {counter_of("capture_depths", part_name("no_capture_", depth))},
               {counter_of("capture_depths", part_name("bare_", depth))},
               no_goal(),
               "ns"});
  }
  benchmark::RegisterBenchmark("caught_below", &caught_below);
  table.add({"(3) an exception caught below the monitor",
             "execute vs call and query",
             {counter_of("caught_below", "execute")},
             {counter_of("caught_below", "call_and_query")},
             at_most(1.1),
             "ns"});
}

// --- (4) long texts and the translator chain ------------------------------

constexpr int text_lengths[] = {10, 100, 510, 1000, 10000};
constexpr int chain_depths[] = {0, 1, 4, 16};

// All lengths in one benchmark, timed side by side: the figures are
// differences, and differences of benchmarks run apart drown in the drift.
void text_lengths_side_by_side(benchmark::State& state) {
  std::vector<std::string> names;
  std::vector<std::unique_ptr<std::runtime_error const>> prototypes;
  std::vector<std::unique_ptr<execution_monitor>> monitors;
  std::vector<std::unique_ptr<callback const>> runs;
  std::vector<std::function<void()>> parts;
  for (int const length : text_lengths) {
    prototypes.emplace_back(
        new std::runtime_error(std::string(static_cast<std::size_t>(length), 'x')));
    monitors.emplace_back(new execution_monitor);
    runs.emplace_back(new callback(throw_copy_of{prototypes.back().get()}));
    if (!converts_to(state, *monitors.back(), *runs.back(), "std::runtime_error: x")) return;
    names.push_back(part_name("conversion_", length));
    parts.push_back(failing_run(*monitors.back(), *runs.back()));
  }
  names.push_back("query");
  parts.push_back(debugger_query());
  names.push_back("bare");
  parts.push_back(bare_run<std::runtime_error>(*runs.front()));
  paired_runs(state, names, parts);
  // What the conversion adds to the query and the bare throw.
  for (int const length : text_lengths) {
    state.counters[part_name("added_", length)] = state.counters[part_name("conversion_", length)] -
                                                  state.counters["query"] - state.counters["bare"];
  }
}

// All depths in one benchmark, each on its own monitor: a link's cost is
// the difference to the empty chain within each repetition.
void chain_depths_side_by_side(benchmark::State& state) {
  std::runtime_error const prototype(disk_full);
  callback const run(throw_copy_of{&prototype});
  std::vector<std::string> names;
  std::vector<std::unique_ptr<execution_monitor>> monitors;
  std::vector<std::function<void()>> parts;
  for (int const depth : chain_depths) {
    monitors.emplace_back(new execution_monitor);
    for (int link = 0; link < depth; ++link) {
      tavik::register_exception_translator<unrelated_error>(*monitors.back(),
                                                            [](unrelated_error const&) {});
    }
    if (!converts_to(state, *monitors.back(), run, "std::runtime_error: ")) return;
    names.push_back(part_name("depth_", depth));
    parts.push_back(failing_run(*monitors.back(), run));
  }
  paired_runs(state, names, parts);
  for (int const depth : chain_depths) {
    state.counters[part_name("links_", depth)] =
        state.counters[part_name("depth_", depth)] - state.counters["depth_0"];
  }
}

void register_lengths_and_chains(ratio_table& table) {
  benchmark::RegisterBenchmark("text_lengths", &text_lengths_side_by_side);
  for (int const length : text_lengths) {
    table.add({"(4) conversion cost by text length, vs 510",
               std::to_string(length) + " characters",
               {counter_of("text_lengths", part_name("added_", length))},
               {counter_of("text_lengths", "added_510")},
               length > 510 ? at_most(1.1) : no_goal(),
               "ns"});
  }
  benchmark::RegisterBenchmark("chain_depths", &chain_depths_side_by_side);
  // Linear past the first link, which costs more than the others: links 2
  // to 16 add five times what links 2 to 4 add.
  std::string const section = "(4) translator chain";
  table.add({section,
             "links 2-16 vs 5 x links 2-4",
             {counter_of("chain_depths", "links_16"), counter_of("chain_depths", "links_1", -1)},
             {counter_of("chain_depths", "links_4", 5), counter_of("chain_depths", "links_1", -5)},
             no_goal(),
             "ns"});
  table.add({section,
             "first link vs one further link",
             {counter_of("chain_depths", "links_1")},
             {counter_of("chain_depths", "links_4", 1 / 3.0),
              counter_of("chain_depths", "links_1", -1 / 3.0)},
             no_goal(),
             "ns"});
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
  callback const run(throw_copy_of{&own});
  auto const bare = bare_run<std::runtime_error>(run);
  for (auto _ : state) bare();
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
  auto const at = [](measured const& m, int threads) {
    return std::string(m.name) + "/real_time/threads:" + std::to_string(threads);
  };
  for (measured const& m : all) {
    auto* registered = benchmark::RegisterBenchmark(m.name, m.function);
    for (int const threads : thread_counts) registered->Threads(threads);
    registered->UseRealTime();
  }
  for (measured const& m : all) {
    for (int const threads : thread_counts) {
      if (threads == 1) continue;
      table.add({"(5) runs per second vs linear scaling",
                 std::string(m.label) + ", " + std::to_string(threads) + " threads",
                 {rate_of(at(m, threads))},
                 {rate_of(at(m, 1), threads)},
                 m.with_goal ? at_least(0.8) : no_goal(),
                 "/s"});
    }
  }
  // CPU time per run stays put when only the machine's other load slows
  // the threads down, and grows when they get in each other's way.
  for (measured const& m : all) {
    for (int const threads : thread_counts) {
      if (threads == 1) continue;
      table.add({"(5) CPU time per run vs 1 thread",
                 std::string(m.label) + ", " + std::to_string(threads) + " threads",
                 {cpu_of(at(m, threads))},
                 {cpu_of(at(m, 1))},
                 no_goal(),
                 "ns"});
    }
  }
}

}  // namespace

void register_monitor_benchmarks(ratio_table& table) {
  benchmark::RegisterBenchmark("clean_return", &clean_return);
  benchmark::RegisterBenchmark("debugger_query", &debugger_queries);
  std::string const section = "(1)(2) against the bare platform";
  table.add({section,
             "execute, clean return",
             {counter_of("clean_return", "execute")},
             {counter_of("clean_return", "call_and_query")},
             at_most(1.1),
             "ns"});
  table.add({section,
             "under_debugger()",
             {counter_of("debugger_query", "under_debugger")},
             {counter_of("debugger_query", "read_tracer_pid")},
             at_most(1.1),
             "ns"});

  register_conversions(table);
  register_location_search(table);
  register_throw_site(table);
  register_lengths_and_chains(table);
  register_threads(table);
}

}  // namespace vexlo_bench
