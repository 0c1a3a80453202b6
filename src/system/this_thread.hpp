// What the units ask of the calling thread itself. One file per system
// answers (this_thread_<system>.cpp), with no thread library: a Windows
// build links none.
#ifndef TAVIK_SRC_SYSTEM_THIS_THREAD_HPP
#define TAVIK_SRC_SYSTEM_THIS_THREAD_HPP

namespace tavik::system {

// The number the system gives the thread, as its debuggers and tools show
// it (Linux: the kernel's thread id, gdb's "LWP"; Windows: the thread id).
unsigned long long thread_number() noexcept;

// Blocks the thread until the process ends.
[[noreturn]] void wait_forever() noexcept;

}  // namespace tavik::system

#endif
