// Throws with the place of the throw recorded: the monitor's record of the
// failure names the function, the file and the line.
#include <tavik/execution_monitor.hpp>
#include <tavik/throw.hpp>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

int read_port(char const* text) {
  if (*text == '\0' || std::strspn(text, "0123456789") != std::strlen(text))
    TAVIK_THROW(std::invalid_argument("not a port number: " + std::string(text)));
  return std::atoi(text);
}

}  // namespace

int main(int argc, char** argv) {
  tavik::execution_monitor monitor;
  try {
    int const port = monitor.execute([&] { return read_port(argc > 1 ? argv[1] : "eighty"); });
    std::cout << "port " << port << "\n";
    return 0;
  } catch (tavik::execution_exception const& e) {
    // The file is the path that the compiler was given: its last part.
    std::string const file(e.where().file.begin(), e.where().file.size());
    std::cout << e.what() << "\n  in " << e.where().function << ", line " << e.where().line
              << " of " << file.substr(file.find_last_of("/\\") + 1) << "\n";
    return 1;
  }
}
