// The wrapper's report of where and what an exception was, written after
// its exception report when TAVIK_VEXLO_TRACE is exactly "yes".
#ifndef TAVIK_SRC_ENTRY_TRACE_REPORT_HPP
#define TAVIK_SRC_ENTRY_TRACE_REPORT_HPP

#include <tavik/execution_monitor.hpp>
#include <tavik/throw_site.hpp>

#include <ostream>

namespace tavik::entry {

// Writes the real type, the chain of causes and the thrower's frames that
// the monitor kept for `record` (nothing for a record it did not make),
// leaving out the frames of this library and of the C++ runtime. Every
// line ends with a line feed and a flush. Takes no heap for the module and
// offset of a frame.
void write_throw_site(std::ostream& out, execution_exception const& record);

// The same for facts of the caller's: the terminate report's own frames.
void write_site(std::ostream& out, throw_site const& site);

}  // namespace tavik::entry

#endif
