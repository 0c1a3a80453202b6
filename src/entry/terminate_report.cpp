#include "terminate_report.hpp"

#include "monitor/report_text.hpp"
#include "settings.hpp"
#include "system/spin_lock.hpp"
#include "system/this_thread.hpp"
#include "throw_site/pending_search.hpp"
#include "throw_site/stack_walk.hpp"
#include "trace_report.hpp"

#include <tavik/execution_monitor.hpp>
#include <tavik/throw_site.hpp>
#include <tavik/unit_test/callback.hpp>
#include <tavik/vexlo_main.hpp>

#include <cxxabi.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <mutex>

namespace tavik::entry {
namespace {

// The runtime's own handler, which writes a text of its own and aborts:
// the report says more, so abort follows it directly.
std::terminate_handler const runtime_handler = std::get_terminate();

// The handler found when the report went in: one the program set is still
// called after the report (a crash reporter, a handler that logs).
std::atomic<std::terminate_handler> chained{nullptr};

int rethrow_handled() { throw; }

// Made while the library loads, when the heap serves: the report of a
// std::bad_alloc needs none. Never destroyed: a thread may terminate while
// the static objects are being destroyed.
unit_test::callback0<int> const* const rethrow = new unit_test::callback0<int>(&rethrow_handled);

// The first thread to terminate reports and ends the process; any other,
// also one that comes while the report is written, waits for that end:
// two reports would need the first to wait for a second that may never
// come, and their lines would mix.
std::atomic<bool> reporting{false};
std::atomic<unsigned long long> reporter{0};

[[noreturn]] void end_as_it_would() noexcept {
  std::terminate_handler const next = chained.load();
  if (next && next != runtime_handler) next();
  // A handler must not return; the runtime would abort as well.
  std::abort();
}

// The exception being handled, converted as the monitor converts it: its
// code and message, then its real type and causes, and the frames taken.
void write_exception(std::ostream& out, detail::pending_search const& taken) {
  execution_monitor monitor;
  monitor.capture_throw_site = false;
  try {
    monitor.execute(*rethrow);
    // Only an execution_aborted ends a run quietly.
    out << "**** thrown as: tavik::execution_aborted" << std::endl;
  } catch (execution_exception const& e) {
    out << "**** exception(" << e.code() << "): ";
    // By its length, without a copy: the heap may be gone.
    out.write(e.what().begin(), static_cast<std::streamsize>(e.what().size()));
    out << std::endl;
    throw_site site{};
    if (throw_site const* const kept = find_throw_site(e)) site = *kept;
    site.frame_count = taken.frame_count;
    site.frames_cut = taken.frames_cut;
    for (std::size_t i = 0; i < site.frame_count; ++i) site.frames[i] = taken.frames[i];
    write_site(out, site);
  }
}

[[noreturn]] void report_and_end() noexcept {
  // Taken first, while the thrower (or the noexcept function) is the
  // frame right below the runtime's.
  detail::pending_search taken{};
  if (invoker_setting("TAVIK_VEXLO_TRACE") == "yes") detail::capture_frames(taken);

  unsigned long long const thread = system::thread_number();
  if (reporting.exchange(true)) {
    // The report itself ended in std::terminate.
    if (reporter.load() == thread) end_as_it_would();
    system::wait_forever();
  }
  reporter.store(thread);

  std::cout << "\n**** terminate called in thread " << thread;
  if (abi::__cxa_current_exception_type()) {
    std::cout << std::endl;
    write_exception(std::cout, taken);
  } else {
    std::cout << " with no exception" << std::endl;
  }
  std::cerr << detail::verdict << std::endl;
  end_as_it_would();
}

void on_terminate() { report_and_end(); }

system::spin_lock installing;
std::size_t installations = 0;

void install() {
  std::lock_guard<system::spin_lock> const hold(installing);
  if (installations++ > 0) return;
  std::terminate_handler const previous = std::set_terminate(&on_terminate);
  if (previous != &on_terminate) chained.store(previous);
}

void uninstall() {
  std::lock_guard<system::spin_lock> const hold(installing);
  if (--installations > 0) return;
  // One that the program set meanwhile is the program's choice.
  if (std::get_terminate() == &on_terminate) std::set_terminate(chained.load());
}

}  // namespace

terminate_report_scope::terminate_report_scope() { install(); }
terminate_report_scope::~terminate_report_scope() { uninstall(); }

}  // namespace tavik::entry

namespace tavik {

// Installed for good: the count never falls back to zero.
void install_terminate_report() { entry::install(); }

}  // namespace tavik
