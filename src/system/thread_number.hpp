// The number the system gives the calling thread, as its debuggers and tools
// show it (Linux: the kernel's thread id, gdb's "LWP"; Windows: the thread
// id). One file per system answers (thread_number_<system>.cpp).
#ifndef TAVIK_SRC_SYSTEM_THREAD_NUMBER_HPP
#define TAVIK_SRC_SYSTEM_THREAD_NUMBER_HPP

namespace tavik::system {

unsigned long long thread_number() noexcept;

}  // namespace tavik::system

#endif
