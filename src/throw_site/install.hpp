// The throw site's probes put in place, while the library loads.
#ifndef TAVIK_SRC_THROW_SITE_INSTALL_HPP
#define TAVIK_SRC_THROW_SITE_INSTALL_HPP

#include "search_probe.hpp"

namespace tavik::detail {

// Installs every probe's answer. `converting_runs` are the entries of
// execute's conversions, by probe_kind: where a thrower's stack, as the
// capture takes it, ends.
void install_throw_site_probes(void const* const (&converting_runs)[probe_kind_count]);

}  // namespace tavik::detail

#endif
