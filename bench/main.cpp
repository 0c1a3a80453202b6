// Runs every benchmark, then prints the ratio table from the medians of the
// same run.
#include "ratio_table.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <optional>

#include <unistd.h>

namespace vexlo_bench {

// Benchmarks and table rows are registered together, and meet again only by name: a row names the
// results it needs, and the reporter files each result under its run's name as it passes to the
// console. Registration therefore comes before the run, and printing after it, when the medians
// are complete. A row whose names have no result, because a filter left the benchmark out or it
// ended in an error, is dropped from the table.
void register_monitor_benchmarks(ratio_table& table);
void register_process_benchmarks(ratio_table& table);
void register_attach_benchmarks(ratio_table& table);

namespace {

// The library reports adjusted times in the unit of the benchmark, so 250 from one registered in
// microseconds becomes 250 * 1e3 = 250000 ns, comparable with the others.
double to_ns(benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kSecond:
      return 1e9;
    case benchmark::kMillisecond:
      return 1e6;
    case benchmark::kMicrosecond:
      return 1e3;
    case benchmark::kNanosecond:
      break;
  }
  return 1.0;
}

// The console output as usual, and the medians kept for the table. A run
// without repetitions has no aggregates: its one measurement stands in.
class median_reporter : public benchmark::ConsoleReporter {
 public:
  // Colour only on a terminal: the output often goes to a file.
  median_reporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

  void ReportRuns(std::vector<Run> const& runs) override {
    for (Run const& run : runs) {
      // With five repetitions the five single runs are passed over and the aggregate named
      // "median" is kept; mean and deviation are ignored.
      bool const single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      bool const median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || !(single || median)) continue;
      // The run name carries no aggregate suffix, so a median and a single measurement land under
      // the same key, the one the table's terms use.
      std::string const name = run.run_name.str();
      found_.time_ns[name] = run.GetAdjustedRealTime() * to_ns(run.time_unit);
      found_.cpu_ns[name] = run.GetAdjustedCPUTime() * to_ns(run.time_unit);
      for (auto const& counter : run.counters) {
        // Counters are kept as reported, with no unit factor, since the library's time unit
        // doesn't apply to them.
        found_.counters[name][counter.first] = counter.second.value;
      }
    }
    // The base class gets all the runs, including those the loop skipped, so the console output
    // loses nothing.
    ConsoleReporter::ReportRuns(runs);
  }

  medians const& found() const { return found_; }

 private:
  medians found_;
};

// An absent name or counter yields nullopt rather than 0, which would pass for a measurement.
std::optional<double> value_of(term const& t, medians const& found) {
  auto const in = [&](std::map<std::string, double> const& values) -> std::optional<double> {
    auto const it = values.find(t.name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
  switch (t.of) {
    case term::field::time:
      return in(found.time_ns);
    case term::field::cpu:
      return in(found.cpu_ns);
    case term::field::counter:
      break;
  }
  auto const it = found.counters.find(t.name);
  if (it == found.counters.end()) return std::nullopt;
  auto const counter = it->second.find(t.counter);
  if (counter == it->second.end()) return std::nullopt;
  return counter->second;
}

// A weighted sum: factors 5 and -5 on 700 and 400 give 3500 - 2000 = 1500. One missing term voids
// the whole side, as a partial sum would give a false ratio.
std::optional<double> side(std::vector<term> const& terms, medians const& found) {
  double sum = 0.0;
  for (term const& t : terms) {
    auto const value = value_of(t, found);
    if (!value) return std::nullopt;
    sum += t.factor * *value;
  }
  return sum;
}

}  // namespace

void ratio_table::print(std::ostream& out, medians const& found) const {
  char line[256];
  std::string section;
  int met = 0, missed = 0;
  for (ratio_row const& row : rows_) {
    auto const subject = side(row.subject, found);
    auto const baseline = side(row.baseline, found);
    if (!subject || !baseline) continue;
    // The heading waits for the first row that can be printed, so a section without results shows
    // none. It compares with the last heading only: rows of one section have to stand together, or
    // the heading repeats.
    if (row.section != section) {
      section = row.section;
      std::snprintf(line, sizeof line, "\n%-44s %14s %14s %8s  %s\n", section.c_str(), "subject",
                    "baseline", "ratio", "goal");
      out << line;
    }
    double const ratio = *subject / *baseline;
    // Only the printed sides are scaled, 250000 showing as 250.0 us; the ratio is taken from the
    // unscaled values.
    double const shown = row.unit == "us" ? 1e-3 : 1.0;  // time is kept in ns
    std::string verdict;
    if (row.wanted.is != goal::kind::none) {
      bool const at_most = row.wanted.is == goal::kind::at_most;
      // The limit itself counts as met. The comparison uses the unrounded ratio, so 1.5004 against
      // at most 1.5 is missed though it prints as 1.500.
      bool const ok = at_most ? ratio <= row.wanted.value : ratio >= row.wanted.value;
      (ok ? met : missed) += 1;
      char text[48];
      std::snprintf(text, sizeof text, "%s %.2f %s", at_most ? "<=" : ">=", row.wanted.value,
                    ok ? "met" : "MISSED");
      verdict = text;
    }
    // The widths add up to those of the heading: 2 + 42 for its 44, and 11 + 1 + 2 for each 14.
    // Change both formats together.
    std::snprintf(line, sizeof line, "  %-42s %11.1f %-2s %11.1f %-2s %8.3f  %s\n",
                  row.label.c_str(), *subject * shown, row.unit.c_str(), *baseline * shown,
                  row.unit.c_str(), ratio, verdict.c_str());
    out << line;
  }
  // Rows without a goal and rows skipped for lack of results are in neither count.
  out << "\ngoals: " << met << " met, " << missed << " missed (medians of this run)\n";
}

}  // namespace vexlo_bench

int main(int argc, char** argv) {
  // Initialize takes the library's own flags out of argv, so whatever the next check still finds
  // is unknown to it.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  vexlo_bench::ratio_table table;
  vexlo_bench::register_monitor_benchmarks(table);
  vexlo_bench::register_process_benchmarks(table);
  vexlo_bench::register_attach_benchmarks(table);

  vexlo_bench::median_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::cout.flush();
  table.print(std::cout, reporter.found());
  benchmark::Shutdown();
  // Missed goals don't change the exit status; they show in the table alone.
  return 0;
}
