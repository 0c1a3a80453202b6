// Reading the facts of an exception asks nothing of the heap, even while
// it refuses: the base parts, the exception being handled, the one an
// exception_ptr holds, the chain of nested ones with their demangled types
// and texts.
#include "demangle/demangle.hpp"
#include "exception/cause_chain.hpp"
#include "exception/exception_abi.hpp"
#include "support/counting_heap.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

namespace heap = vexlo_test::heap;
using tavik::detail::cause_chain;

void throw_levels(int left) {
  if (left == 1) throw std::out_of_range("level 1");
  try {
    throw_levels(left - 1);
  } catch (...) {
    std::throw_with_nested(std::runtime_error("level " + std::to_string(left)));
  }
}

TEST(facts_heap, reading_the_facts_asks_nothing_of_the_heap) {
  static cause_chain chain;
  static tavik::detail::demangle_space space;
  char type[256];
  try {
    throw_levels(10);
  } catch (...) {
    heap::start_counting();
    heap::refusing_scope refusing(0);
    tavik::detail::thrown_object const outer = tavik::detail::current_thrown_object();
    void const* const standard =
        tavik::detail::find_base_part(typeid(std::exception), outer.type, outer.object);
    tavik::detail::demangle_type(outer.type->name(), type, sizeof type);
    tavik::detail::read_cause_chain(outer, chain, space);
    refusing.end();
    heap::tally const asked = heap::stop_counting();
    EXPECT_EQ(asked.requests, 0u);
    EXPECT_EQ(heap::refused(), 0u);
    EXPECT_NE(standard, nullptr);
  }
  // Everything was read, not given up for want of memory.
  EXPECT_EQ(chain.count, cause_chain::max_levels);
  EXPECT_TRUE(chain.cut);
  EXPECT_STREQ(chain.levels[0].text, "level 9");
  EXPECT_NE(std::string(type).find("runtime_error"), std::string::npos) << type;
}

TEST(facts_heap, demangling_a_long_name_asks_nothing_of_the_heap) {
  char const* const name = typeid(std::map<std::string, std::vector<std::wstring>>).name();
  char out[64];
  heap::start_counting();
  tavik::detail::demangle_result const r = tavik::detail::demangle_type(name, out, sizeof out);
  EXPECT_EQ(heap::stop_counting().requests, 0u);
  EXPECT_EQ(r.status, tavik::detail::demangle_status::cut);
}

}  // namespace
