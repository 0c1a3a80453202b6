// A program whose main fails under the entry wrapper: the first trace of a
// process (trace_bench.cpp).
#include "failing_main.hpp"

#include <tavik/vexlo_main.hpp>

int main(int argc, char** argv) { return tavik::vexlo_main(vexlo_bench::failing_main, argc, argv); }
