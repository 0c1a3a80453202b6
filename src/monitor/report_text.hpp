// Texts that go into the reports of both the monitor and the entry wrapper.
#ifndef TAVIK_SRC_MONITOR_REPORT_TEXT_HPP
#define TAVIK_SRC_MONITOR_REPORT_TEXT_HPP

namespace tavik::detail {

// A null text shows as "(null)" on every C runtime, not only on those that
// print it so themselves, and a stream never sees a null pointer.
inline char const* printable_text(char const* text) { return text ? text : "(null)"; }

// The wrapper's line on the standard error after every report.
inline constexpr char verdict[] =
    "******** errors detected; see standard output for details ********";

}  // namespace tavik::detail

#endif
