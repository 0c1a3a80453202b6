// Runs every benchmark, then prints the ratio table from the medians of the
// same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <optional>

#include "ratio_table.hpp"

namespace vexlo_bench {

void register_monitor_benchmarks(ratio_table& table);
void register_process_benchmarks(ratio_table& table);

namespace {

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
      bool const single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
      bool const median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.error_occurred || !(single || median)) continue;
      std::string const name = run.run_name.str();
      found_.time_ns[name] = run.GetAdjustedRealTime() * to_ns(run.time_unit);
      auto const rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) found_.rate[name] = rate->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  medians const& found() const { return found_; }

 private:
  medians found_;
};

std::optional<double> side(std::vector<term> const& terms, medians const& found) {
  double sum = 0.0;
  for (term const& t : terms) {
    auto const& values = t.of == term::field::time ? found.time_ns : found.rate;
    auto const it = values.find(t.name);
    if (it == values.end()) return std::nullopt;
    sum += t.factor * it->second;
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
    if (row.section != section) {
      section = row.section;
      std::snprintf(line, sizeof line, "\n%-44s %14s %14s %8s  %s\n", section.c_str(), "subject",
                    "baseline", "ratio", "goal");
      out << line;
    }
    double const ratio = *subject / *baseline;
    double const shown = row.unit == "us" ? 1e-3 : 1.0;  // time is kept in ns
    std::string verdict;
    if (row.wanted.is != goal::kind::none) {
      bool const at_most = row.wanted.is == goal::kind::at_most;
      bool const ok = at_most ? ratio <= row.wanted.value : ratio >= row.wanted.value;
      (ok ? met : missed) += 1;
      char text[48];
      std::snprintf(text, sizeof text, "%s %.2f %s", at_most ? "<=" : ">=", row.wanted.value,
                    ok ? "met" : "MISSED");
      verdict = text;
    }
    std::snprintf(line, sizeof line, "  %-42s %11.1f %-2s %11.1f %-2s %8.3f  %s\n",
                  row.label.c_str(), *subject * shown, row.unit.c_str(), *baseline * shown,
                  row.unit.c_str(), ratio, verdict.c_str());
    out << line;
  }
  out << "\ngoals: " << met << " met, " << missed << " missed (medians of this run)\n";
}

}  // namespace vexlo_bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  vexlo_bench::ratio_table table;
  vexlo_bench::register_monitor_benchmarks(table);
  vexlo_bench::register_process_benchmarks(table);

  vexlo_bench::median_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::cout.flush();
  table.print(std::cout, reporter.found());
  benchmark::Shutdown();
  return 0;
}
