// What the conversion asks of the facts that the probe took.
#ifndef TAVIK_SRC_THROW_SITE_STORE_HPP
#define TAVIK_SRC_THROW_SITE_STORE_HPP

#include "monitor/report_slot.hpp"

#include <tavik/execution_monitor.hpp>

#include <cstddef>

namespace tavik {
namespace detail {

// Where the probe saw the exception being handled, its tavik::exception
// part (or null), found from the thrown type without a rethrow; false when
// the probe did not see it.
bool find_origin_without_rethrow(tavik::exception const*& origin);

// Stores the facts of the exception being handled in `entry`: first what
// the probe took, then the chain, whose what() may run monitored code that
// converts (into the thread's other entry) and throws. Demangles in the
// slot's space.
void store_throw_site(report_slot& slot, report_entry& entry);

}  // namespace detail
}  // namespace tavik

#endif
