// Repeats one case of the benchmarks a given number of times, for counting
// its instructions, which unlike time do not drift with the machine:
//
//   valgrind --tool=callgrind --callgrind-out-file=/dev/null
//       vexlo_bench_count convert:runtime_error 300
//
// One run costs the difference of two such counts (say 300 and 100
// repetitions) over the difference of the repetitions; start-up drops out.
#include "relay.hpp"
#include "support/throwing_cases.hpp"
#include "throwers.hpp"

#include <tavik/debug.hpp>
#include <tavik/execution_monitor.hpp>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace {

using tavik::execution_exception;
using tavik::execution_monitor;
using callback = tavik::unit_test::callback0<int>;
using namespace vexlo_bench;

// Main splits its first argument at the colon into a kind and a value, picks one case and repeats
// it in a plain loop. Cases that must throw run through the monitor in failing_runs, or through
// relay_execute with a handler for the thrown type itself. Monitor and callable are built before
// the loop, so they belong to the fixed cost. The exit status is 0 when the runs ended as
// expected, 1 when one returned where a throw was due, 2 for bad usage or an unknown name. Results
// go to a volatile, so the compiler has to keep the stores.
volatile long sink;

// Nonzero when a run did not end as the case expects.
int failing_runs(execution_monitor& monitor, callback const& run, long repetitions) {
  // With zero repetitions nothing runs and the result is 0. Only execution_exception counts as the
  // expected end: another type would pass through to the caller.
  for (long i = 0; i < repetitions; ++i) {
    try {
      monitor.execute(run);
      return 1;
    } catch (execution_exception const& e) {
      sink = static_cast<long>(e.what().size());
    }
  }
  return 0;
}

// Caught matters on the bare path alone, and capture on the monitored one alone. The monitor is
// built for both, so the two modes share the same start-up.
template <typename Caught, typename Thrower>
int thrown_as(bool convert, Thrower thrower, long repetitions, bool capture = true) {
  callback const run(thrower);
  execution_monitor monitor;
  monitor.capture_throw_site = capture;
  if (convert) return failing_runs(monitor, run, repetitions);
  for (long i = 0; i < repetitions; ++i) {
    try {
      relay_execute(run);
      return 1;
    } catch (Caught const& e) {
      sink = reinterpret_cast<long>(&e);
    }
  }
  return 0;
}

int throwing_case_runs(bool convert, std::string const& name, long repetitions,
                       bool capture = true) {
  // -1 marks that no case has matched yet; thrown_as returns 0 or 1, so the marker can't be taken
  // for a result. The visitor goes on after a match, and the later visits return at once.
  int outcome = -1;
  vexlo_test::for_each_throwing_case([&](auto const& c) {
    if (outcome != -1 || !is_measured(c.name) || name != c.name) return;
    using thrown = typename std::decay_t<decltype(c)>::thrown_type;
    auto const make = c.make;
    // Each run calls make() anew, so building the exception is part of the counted cost, with
    // convert and without.
    outcome = thrown_as<thrown>(
        convert, [make]() -> int { throw make(); }, repetitions, capture);
  });
  if (outcome != -1) return outcome;
  std::fprintf(stderr, "no such kind: %s\n", name.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: %s CASE REPETITIONS\n"
                 "CASE: convert:KIND, quiet:KIND (no capture), bare:KIND, query, chain:DEPTH,\n"
                 "      length:CHARACTERS, capture:DEPTH, quiet_depth:DEPTH, bare_depth:DEPTH,\n"
                 "      caught_below, caught_below_direct\n"
                 "KIND:",
                 argv[0]);
    for (char const* kind : measured_cases) std::fprintf(stderr, " %s", kind);
    std::fprintf(stderr, "\n");
    return 2;
  }
  std::string const what = argv[1];
  long const repetitions = std::atol(argv[2]);
  std::string::size_type const colon = what.find(':');
  // "convert:runtime_error" gives "convert" and "runtime_error". Without a colon, as in "query",
  // substr takes the whole text and the value stays empty.
  std::string const kind = what.substr(0, colon);
  std::string const value = colon == std::string::npos ? "" : what.substr(colon + 1);

  // convert runs the monitor with the capture, quiet the monitor without it, and bare no monitor
  // at all.
  if (kind == "convert" || kind == "bare" || kind == "quiet")
    return throwing_case_runs(kind != "bare", value, repetitions, kind == "convert");
  if (kind == "capture" || kind == "quiet_depth" || kind == "bare_depth") {
    std::runtime_error const prototype(disk_full);
    // The thrower keeps a pointer to the prototype, which therefore has to outlive every run.
    deep_thrower const thrower{&prototype, std::atoi(value.c_str())};
    return thrown_as<std::runtime_error>(kind != "bare_depth", thrower, repetitions,
                                         kind == "capture");
  }
  if (kind == "caught_below" || kind == "caught_below_direct") {
    std::runtime_error const prototype(disk_full);
    execution_monitor monitor;
    // This callable handles its own exception and returns 0, so a normal return is the expected
    // end and failing_runs, which takes one for a failure, can't serve here.
    callback const run([&prototype] {
      try {
        throw prototype;
      } catch (std::runtime_error const& e) {
        sink = reinterpret_cast<long>(&e);
      }
      return 0;
    });
    for (long i = 0; i < repetitions; ++i) {
      if (kind == "caught_below") {
        sink = monitor.execute(run);
      } else {
        // A query and then the call: the same pair that the caught_below benchmark sets against
        // execute.
        sink = tavik::debug::under_debugger();
        sink = run();
      }
    }
    return 0;
  }
  if (kind == "query") {
    for (long i = 0; i < repetitions; ++i) sink = tavik::debug::under_debugger();
    return 0;
  }
  if (kind == "chain" || kind == "length") {
    int const number = std::atoi(value.c_str());
    // For length the number sets the size of the text, so length:510 throws 510 characters; for
    // chain it sets the number of translators and the text stays disk_full.
    std::runtime_error const prototype(
        kind == "length" ? std::string(static_cast<std::size_t>(number), 'x') : disk_full);
    execution_monitor monitor;
    // The links are for unrelated_error while a std::runtime_error is thrown, so the chain is
    // there to be passed through. Registering them happens once, before the repetitions.
    for (int link = 0; kind == "chain" && link < number; ++link) {
      tavik::register_exception_translator<unrelated_error>(monitor, [](unrelated_error const&) {});
    }
    // The capture setting is left at the monitor's default here, unlike in thrown_as, which sets
    // it explicitly.
    return failing_runs(monitor, callback(throw_copy_of{&prototype}), repetitions);
  }
  std::fprintf(stderr, "no such case: %s\n", what.c_str());
  return 2;
}
