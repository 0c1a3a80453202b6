// The program under measure: its main runs through the entry wrapper.
#include <tavik/vexlo_main.hpp>

namespace {
int real_main(int, char**) { return 0; }
}  // namespace

int main(int argc, char** argv) { return tavik::vexlo_main(real_main, argc, argv); }
