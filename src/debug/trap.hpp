// A breakpoint raised in the very frame that calls it, so that a debugger
// stops in the caller itself, with no frame of the library's below.
#ifndef TAVIK_SRC_DEBUG_TRAP_HPP
#define TAVIK_SRC_DEBUG_TRAP_HPP

#include <csignal>

namespace tavik::debug {

[[gnu::always_inline]] inline void trap_in_caller() {
#if defined(__i386__) || defined(__x86_64__)
  __asm__ volatile("int3");
#else
  std::raise(SIGTRAP);
#endif
}

}  // namespace tavik::debug

#endif
