// A heap that counts and refuses on demand. counting_heap.cpp replaces
// malloc and its family and operator new and delete for the whole test
// program, the library and the C++ runtime included.
#ifndef VEXLO_TESTS_SUPPORT_COUNTING_HEAP_HPP
#define VEXLO_TESTS_SUPPORT_COUNTING_HEAP_HPP

#include <cstddef>

namespace vexlo_test::heap {

constexpr std::size_t logged_sizes = 16;

// What was asked of the heap between start_counting and stop_counting.
struct tally {
  std::size_t requests = 0;              // allocations asked for, refused ones included
  std::size_t sizes[logged_sizes] = {};  // the sizes of the first requests
};

void start_counting();
tally stop_counting();

// Grants `granted` more allocations, then refuses every one until
// stop_refusing.
void refuse_after(std::size_t granted);
void stop_refusing();
// Allocations refused since the last refuse_after.
std::size_t refused();

// Refuses as refuse_after does while it lives, or until end().
class refusing_scope {
 public:
  explicit refusing_scope(std::size_t granted) { refuse_after(granted); }
  ~refusing_scope() { stop_refusing(); }
  refusing_scope(refusing_scope const&) = delete;
  refusing_scope& operator=(refusing_scope const&) = delete;

  void end() { stop_refusing(); }
};

// Blocks allocated and not yet freed, in the whole program.
long live_blocks();

// Under libc++ the tests that throw twice while the heap refuses are
// skipped: libc++abi's emergency pool, which serves such throws, can hand
// out a block that is not aligned for the unwinder's header, which then
// crashes (libc++abi 14: the record made of a std::bad_alloc does).
#if defined(_LIBCPP_VERSION)
constexpr bool under_libcxx = true;
#else
constexpr bool under_libcxx = false;
#endif
constexpr char const libcxx_emergency_pool[] =
    "libc++abi's emergency pool hands out exceptions misaligned for its unwinder";

}  // namespace vexlo_test::heap

#endif
