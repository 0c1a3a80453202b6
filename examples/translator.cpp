// Teaches a monitor the program's own exception type: a parse error becomes
// the run's result, every other failure is reported as usual.
#include <tavik/execution_monitor.hpp>

#include <iostream>
#include <string>

namespace {

struct parse_error {
  std::string file;
  int line;
};

int load(std::string const& file) { throw parse_error{file, 12}; }

}  // namespace

int main(int argc, char** argv) {
  tavik::execution_monitor monitor;
  tavik::register_exception_translator<parse_error>(monitor, [](parse_error const& e) {
    std::cout << e.file << ":" << e.line << ": not a setting\n";
    return 65;
  });
  try {
    return monitor.execute([&] { return load(argc > 1 ? argv[1] : "settings.ini"); });
  } catch (tavik::execution_exception const& e) {
    std::cout << e.what() << "\n";
    return 1;
  }
}
