// A program whose worker thread throws a std::bad_alloc while the heap
// refuses everything, inside a vexlo_main run: the terminate report comes
// whole without the heap. A handler of its own, called after the report,
// says whether the heap was asked anything meanwhile and refused it.
#include "support/counting_heap.hpp"

#include <tavik/vexlo_main.hpp>

#include <sys/resource.h>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <thread>

namespace heap = vexlo_test::heap;

namespace {

__attribute__((noinline)) void reserve_buffers() {
  heap::refuse_after(0);
  throw std::bad_alloc();
}

[[noreturn]] void after_the_report() {
  std::size_t const refused = heap::refused();
  heap::stop_refusing();
  std::cerr << "heap refused " << (refused > 0 ? "some" : "nothing") << std::endl;
  std::_Exit(7);
}

int run(int, char**) {
  std::thread worker(&reserve_buffers);
  worker.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  rlimit const none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
  std::set_terminate(&after_the_report);
  return tavik::vexlo_main(run, argc, argv);
}
