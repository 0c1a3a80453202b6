// The ready-made entry point for a whole program:
//
//   int main(int argc, char** argv) { return tavik::vexlo_main(real_main, argc, argv); }
#ifndef TAVIK_VEXLO_MAIN_HPP
#define TAVIK_VEXLO_MAIN_HPP

#include <tavik/config.hpp>

namespace tavik {

// Runs main_function(argc, argv) once under a fresh execution_monitor and
// returns the exit status: 0 when it returned 0 (or ended the run with
// execution_aborted), 1 when it returned anything else, 200 when it ended
// with an exception. A non-zero result or an exception is reported on the
// standard output, then a verdict goes to the standard error: "no errors
// detected" after a clean run unless TAVIK_VEXLO_CONFIRM is "no". A run that
// returned 0 but whose standard output could not be written out (a full
// device, a closed pipe) is no clean run: status 1 and the verdict.
// TAVIK_TEST_CATCH_SYSTEM_ERRORS set to "no" clears the monitor's
// catch_system_errors. Both variables are read anew on every call.
TAVIK_VEXLO_API int vexlo_main(int (*main_function)(int, char**), int argc, char** argv);

// From now on, an exception that ends the program through std::terminate
// (uncaught in a thread, leaving a noexcept function, thrown while the
// stack unwinds, or std::terminate called while one is handled) is reported
// as vexlo_main reports it while it runs: on the standard output, the
// thread, the exception as the monitor converts it, its real type and
// causes, and with TAVIK_VEXLO_TRACE set to "yes" the thrower's frames;
// then the verdict on the standard error. The program then ends as it would
// have: the terminate handler it had set before runs, or else abort. A
// std::terminate with no exception is said in one line. Takes no heap.
TAVIK_VEXLO_API void install_terminate_report();

}  // namespace tavik

#endif
