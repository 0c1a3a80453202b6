// Replaces the C allocator and the global operator new and delete. The C
// functions forward to glibc's own entry points, which it exports for
// allocators like this one; operator new takes its memory from malloc, so
// that every allocation in the process, the exception runtime's included,
// passes one counter.
#include "support/counting_heap.hpp"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
// The replacements below reach the C library only through these entry points; calling malloc by
// its own name from them would recurse.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* block);
}

namespace vexlo_test::heap {
namespace {

// Atomic because any thread may allocate at any moment, and set before any constructor runs, since
// allocations can come that early.
std::atomic<bool> counting{false};
std::atomic<std::size_t> requests{0};
std::atomic<std::size_t> sizes[logged_sizes];

std::atomic<bool> refusing{false};
std::atomic<std::size_t> grants_left{0};
std::atomic<std::size_t> refusals{0};

// Kept whether or not counting or refusing is on, so a leak shows as a difference between two
// readings.
std::atomic<long> live{0};

// Notes one request; false when it is to be refused.
bool grant(std::size_t size) {
  if (counting.load()) {
    // fetch_add hands each request its own index, so no two threads write one slot. The 17th
    // request, index 16, is still counted but its size is not kept.
    std::size_t const n = requests.fetch_add(1);
    if (n < logged_sizes) sizes[n].store(size);
  }
  if (refusing.load()) {
    std::size_t left = grants_left.load();
    // A failed exchange reloads `left`, so the count stops at 0; a plain subtraction could wrap to
    // a huge number of grants. After refuse_after(2) the count goes 2, 1, 0 and the third request
    // is refused.
    while (left > 0 && !grants_left.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) {
      refusals.fetch_add(1);
      errno = ENOMEM;
      return false;
    }
  }
  return true;
}

// Counts a block that the C library granted as one more live block.
void* counted_as_live(void* block) {
  // A null is not counted, because free() ignores null and would never take it off again.
  if (block) live.fetch_add(1);
  return block;
}

}  // namespace

void start_counting() {
  requests.store(0);
  // Raised last, so that no request counted by this run is wiped by the reset.
  counting.store(true);
}

tally stop_counting() {
  counting.store(false);
  tally t;
  t.requests = requests.load();
  for (std::size_t i = 0; i < logged_sizes; ++i) t.sizes[i] = sizes[i].load();
  return t;
}

void refuse_after(std::size_t granted) {
  refusals.store(0);
  grants_left.store(granted);
  // Raised last, so that no request is judged by the grants of an earlier run.
  refusing.store(true);
}

// Leaves the refusals in place for refused() to report afterwards.
void stop_refusing() { refusing.store(false); }

std::size_t refused() { return refusals.load(); }

long live_blocks() { return live.load(); }

}  // namespace vexlo_test::heap

using vexlo_test::heap::counted_as_live;
using vexlo_test::heap::grant;

extern "C" {

void* malloc(std::size_t size) noexcept {
  return grant(size) ? counted_as_live(__libc_malloc(size)) : nullptr;
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  // Logged as one request for the total: 3 elements of 8 bytes count as 24.
  return grant(count * size) ? counted_as_live(__libc_calloc(count, size)) : nullptr;
}

void* realloc(void* block, std::size_t size) noexcept {
  if (!block) return malloc(size);
  // Only frees, so it is neither logged as a request nor ever refused.
  if (size == 0) {
    free(block);
    return nullptr;
  }
  // A moved block stays one live block.
  return grant(size) ? __libc_realloc(block, size) : nullptr;
}

void* memalign(std::size_t alignment, std::size_t size) noexcept {
  return grant(size) ? counted_as_live(__libc_memalign(alignment, size)) : nullptr;
}

void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
  // Turned away before the heap is asked, so a bad alignment is not a request. A power of two
  // shares no bit with the number below it: 16 & 15 is 0, but 24 & 23 is 16.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* const block = memalign(alignment, size);
  if (!block) return ENOMEM;
  *result = block;
  return 0;
}

void* valloc(std::size_t size) noexcept { return memalign(4096, size); }

void* pvalloc(std::size_t size) noexcept {
  // Rounds up to whole pages: 5000 + 4095 is 9095, and clearing the low 12 bits leaves 8192.
  return memalign(4096, (size + 4095) & ~std::size_t{4095});
}

void free(void* block) noexcept {
  if (!block) return;
  vexlo_test::heap::live.fetch_sub(1);
  __libc_free(block);
}

}  // extern "C"

namespace {

void* new_block(std::size_t size) {
  // A size of 0 asks for, and is logged as, 1 byte, since new must return a real block. A refusal
  // throws at once, without calling a new handler.
  if (void* const block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}

void* new_aligned_block(std::size_t size, std::align_val_t alignment) {
  if (void* const block = aligned_alloc(static_cast<std::size_t>(alignment), size ? size : 1)) {
    return block;
  }
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return new_block(size); }
void* operator new[](std::size_t size) { return new_block(size); }
void* operator new(std::size_t size, std::nothrow_t const&) noexcept {
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, std::nothrow_t const&) noexcept {
  return std::malloc(size ? size : 1);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return new_aligned_block(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return new_aligned_block(size, alignment);
}

// Every form can end in free(), because aligned and plain blocks alike come from the C library,
// which needs neither size nor alignment to release them.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
