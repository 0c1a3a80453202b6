// The table of ratios printed after a run: each figure of the library set
// against its baseline, both medians of the same run.
#ifndef VEXLO_BENCH_RATIO_TABLE_HPP
#define VEXLO_BENCH_RATIO_TABLE_HPP

#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace vexlo_bench {

// The medians of one run, by benchmark name: real and CPU time per
// iteration in nanoseconds, and every counter a benchmark sets.
struct medians {
  std::map<std::string, double> time_ns;
  std::map<std::string, double> cpu_ns;
  std::map<std::string, std::map<std::string, double>> counters;
};

// One side of a ratio: a sum of medians, each with a factor, so that a side
// can be "conversion minus one debugger query".
struct term {
  enum class field { time, cpu, counter };
  std::string name;
  double factor;
  field of;
  std::string counter;
};

inline term time_of(std::string name, double factor = 1.0) {
  return term{std::move(name), factor, term::field::time, {}};
}
inline term cpu_of(std::string name, double factor = 1.0) {
  return term{std::move(name), factor, term::field::cpu, {}};
}
inline term counter_of(std::string name, std::string counter, double factor = 1.0) {
  return term{std::move(name), factor, term::field::counter, std::move(counter)};
}
inline term rate_of(std::string name, double factor = 1.0) {
  return counter_of(std::move(name), "items_per_second", factor);
}

struct goal {
  enum class kind { none, at_most, at_least };
  kind is;
  double value;
};

inline goal no_goal() { return goal{goal::kind::none, 0.0}; }
inline goal at_most(double value) { return goal{goal::kind::at_most, value}; }
inline goal at_least(double value) { return goal{goal::kind::at_least, value}; }

struct ratio_row {
  std::string section;
  std::string label;
  std::vector<term> subject;
  std::vector<term> baseline;
  goal wanted;
  std::string unit;  // of the two sides: "ns", "us" or "/s"
};

class ratio_table {
 public:
  void add(ratio_row row) { rows_.push_back(std::move(row)); }

  // Rows whose medians are missing (a filtered run) are left out.
  void print(std::ostream& out, medians const& found) const;

 private:
  std::vector<ratio_row> rows_;
};

}  // namespace vexlo_bench

#endif
