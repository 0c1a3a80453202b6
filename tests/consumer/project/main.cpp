// A whole program under vexlo_main whose real main fails: the report, the
// verdict and the exit status can only come from the library.
#include <tavik/vexlo_main.hpp>

#include <sstream>
#include <stdexcept>

static_assert(__cplusplus == 201103L, "the consumer is meant to be built as C++11");

namespace {

int real_main(int argc, char** argv) {
  std::ostringstream message;
  message << "consumer ran with " << argc - 1 << " arguments, the last one " << argv[argc - 1];
  throw std::runtime_error(message.str());
}

}  // namespace

int main(int argc, char** argv) { return tavik::vexlo_main(real_main, argc, argv); }
