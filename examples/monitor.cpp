// Runs one piece of work under a monitor and reads the error record that
// its failure becomes.
#include <tavik/execution_monitor.hpp>

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int pick(std::vector<int> const& values, std::size_t index) {
  if (index >= values.size()) throw std::out_of_range("index " + std::to_string(index));
  return values[index];
}

}  // namespace

int main() {
  std::vector<int> const primes{2, 3, 5, 7};
  tavik::execution_monitor monitor;
  try {
    for (std::size_t const index : {3, 9}) {
      int const prime = monitor.execute([&] { return pick(primes, index); });
      std::cout << "prime " << prime << "\n";
    }
  } catch (tavik::execution_exception const& e) {
    // Copied: the next conversion on this thread reuses the message's buffer.
    std::string const message(e.what().begin(), e.what().size());
    std::cout << "error " << e.code() << ": " << message << "\n";
    return 1;
  }
  return 0;
}
