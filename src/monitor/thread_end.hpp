// What the report slots need from the platform: a value per thread that is
// handed to give_back_report_slot when the thread ends. One file per
// platform answers (thread_end_posix.cpp, thread_end_windows.cpp); neither
// uses the heap after the library has loaded, and neither locks.
#ifndef TAVIK_SRC_MONITOR_THREAD_END_HPP
#define TAVIK_SRC_MONITOR_THREAD_END_HPP

namespace tavik::detail {

struct report_slot;

namespace thread_end {

// The slot that hold stored for the calling thread, or null.
report_slot* held_slot() noexcept;

// Stores `slot` for the calling thread, to be given back when the thread
// ends; false when the platform cannot promise that.
bool hold(report_slot* slot) noexcept;

}  // namespace thread_end
}  // namespace tavik::detail

#endif
