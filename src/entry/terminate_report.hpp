// The report of an exception that ends the program through std::terminate:
// a worker thread's uncaught exception, one that leaves a noexcept
// function, one thrown while the stack unwinds, or std::terminate called
// with or without an exception being handled.
#ifndef TAVIK_SRC_ENTRY_TERMINATE_REPORT_HPP
#define TAVIK_SRC_ENTRY_TERMINATE_REPORT_HPP

namespace tavik::entry {

// Puts the report in front of the terminate handler for its lifetime (one
// vexlo_main call), and puts the handler it found back at its end, unless
// the program set another meanwhile. Nested and concurrent calls share one
// installation.
class terminate_report_scope {
 public:
  terminate_report_scope();
  ~terminate_report_scope();
  terminate_report_scope(terminate_report_scope const&) = delete;
  terminate_report_scope& operator=(terminate_report_scope const&) = delete;
};

}  // namespace tavik::entry

#endif
