/*
 * Gives callers the address of one shared NUL with static lifetime.
 */
#include <tavik/unit_test/basic_cstring.hpp>

namespace tavik::unit_test::ut_detail {

char const* static_nul() noexcept {
  static char const nul = '\0';
  return &nul;
}

}  // namespace tavik::unit_test::ut_detail
