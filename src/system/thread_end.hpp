// A value per thread that is handed to the caller's function when the
// thread ends. One file per system answers (thread_end_posix.cpp,
// thread_end_windows.cpp); neither uses the heap after the library has
// loaded, and neither locks.
#ifndef TAVIK_SRC_SYSTEM_THREAD_END_HPP
#define TAVIK_SRC_SYSTEM_THREAD_END_HPP

namespace tavik::system::thread_end {

using end_function = void (*)(void* value) noexcept;

// The value that hold stored for the calling thread, or null.
void* held() noexcept;

// Stores `value` for the calling thread, to be handed to `at_end` when the
// thread ends; false when the system cannot promise that. Every caller
// names the same function.
bool hold(void* value, end_function at_end) noexcept;

}  // namespace tavik::system::thread_end

#endif
