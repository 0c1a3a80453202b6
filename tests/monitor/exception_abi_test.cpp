// The runtime primitives that read exception objects without a rethrow:
// the base-class part of a thrown object (found from the runtime's type of
// it, also for a class compiled without RTTI), the exception being
// handled, and the one an exception_ptr holds.
#include "exception/exception_abi.hpp"
#include "no_rtti_thrower.hpp"

#include <tavik/execution_monitor.hpp>

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace {

using tavik::detail::current_thrown_object;
using tavik::detail::find_base_part;
using tavik::detail::thrown_object;
using tavik::detail::thrown_object_of;

struct first_base {
  virtual ~first_base() = default;
  int value = 1;
};
struct second_base {
  virtual ~second_base() = default;
  int value = 2;
};
struct common {
  int value = 3;
};
struct left_path : common {};
struct right_path : common {};

struct several : first_base, std::out_of_range, tavik::exception, second_base {
  several() : std::out_of_range("several") {}
};
struct virtual_left : virtual first_base {};
struct virtual_right : virtual first_base {};
struct diamond : virtual_left, virtual_right, std::logic_error {
  diamond() : std::logic_error("diamond") {}
};
struct ambiguous : left_path, right_path {};
struct hidden_base : private std::runtime_error {
  hidden_base() : std::runtime_error("private") {}
};

// What the probe of the runtime's search is handed: the type and the
// object as thrown. Here from a handler, where the same pair is current.
template <typename Thrown, typename Check>
void with_thrown(Thrown const& value, Check check) {
  try {
    throw value;
  } catch (...) {
    check(current_thrown_object());
  }
}

TEST(find_base_part, gives_the_address_a_catch_clause_would_be_given) {
  with_thrown(several(), [](thrown_object const e) {
    auto& object = *static_cast<several*>(e.object);
    EXPECT_EQ(find_base_part(typeid(std::exception), e.type, e.object),
              static_cast<std::exception*>(&object));
    EXPECT_EQ(find_base_part(typeid(std::out_of_range), e.type, e.object),
              static_cast<std::out_of_range*>(&object));
    EXPECT_EQ(find_base_part(typeid(tavik::exception), e.type, e.object),
              static_cast<tavik::exception*>(&object));
    EXPECT_EQ(find_base_part(typeid(second_base), e.type, e.object),
              static_cast<second_base*>(&object));
    EXPECT_EQ(find_base_part(typeid(several), e.type, e.object), &object);
    // The parts do lie apart, or the test would prove little.
    EXPECT_NE(static_cast<void*>(static_cast<tavik::exception*>(&object)), e.object);
    EXPECT_EQ(find_base_part(typeid(std::nested_exception), e.type, e.object), nullptr);
    EXPECT_EQ(find_base_part(typeid(std::runtime_error), e.type, e.object), nullptr);
  });
}

TEST(find_base_part, reaches_a_virtual_base) {
  with_thrown(diamond(), [](thrown_object const e) {
    auto& object = *static_cast<diamond*>(e.object);
    EXPECT_EQ(find_base_part(typeid(first_base), e.type, e.object),
              static_cast<first_base*>(&object));
    EXPECT_EQ(find_base_part(typeid(std::exception), e.type, e.object),
              static_cast<std::exception*>(&object));
  });
}

TEST(find_base_part, refuses_what_no_catch_clause_takes) {
  with_thrown(ambiguous(), [](thrown_object const e) {
    EXPECT_EQ(find_base_part(typeid(common), e.type, e.object), nullptr);
    EXPECT_NE(find_base_part(typeid(left_path), e.type, e.object), nullptr);
  });
  with_thrown(hidden_base(), [](thrown_object const e) {
    EXPECT_EQ(find_base_part(typeid(std::exception), e.type, e.object), nullptr);
  });
  // A thrown pointer's object is the pointer; no class is its base.
  static several pointed;
  with_thrown(&pointed, [](thrown_object const e) {
    EXPECT_EQ(find_base_part(typeid(std::exception), e.type, e.object), nullptr);
  });
  with_thrown(7, [](thrown_object const e) {
    EXPECT_EQ(find_base_part(typeid(std::exception), e.type, e.object), nullptr);
  });
  EXPECT_EQ(find_base_part(typeid(std::exception), nullptr, &pointed), nullptr);
  EXPECT_EQ(find_base_part(typeid(std::exception), &typeid(several), nullptr), nullptr);
}

TEST(find_base_part, finds_the_parts_of_a_class_compiled_without_rtti) {
  try {
    vexlo_test::throw_no_rtti_error();
  } catch (...) {
    thrown_object const e = current_thrown_object();
    ASSERT_NE(e.type, nullptr);
    auto const& object = *static_cast<vexlo_test::no_rtti_error const*>(e.object);
    auto const* const origin = static_cast<tavik::exception const*>(
        find_base_part(typeid(tavik::exception), e.type, e.object));
    EXPECT_EQ(origin, vexlo_test::library_part_of(object));
    ASSERT_NE(origin, nullptr);
    EXPECT_EQ(origin->origin_line, 42);
    auto const* const standard = static_cast<std::runtime_error const*>(
        find_base_part(typeid(std::runtime_error), e.type, e.object));
    EXPECT_EQ(standard, vexlo_test::standard_part_of(object));
    ASSERT_NE(standard, nullptr);
    EXPECT_STREQ(vexlo_test::what_of(*standard), "without RTTI");
  }
}

TEST(current_thrown_object, is_the_object_and_type_being_handled) {
  EXPECT_EQ(current_thrown_object().type, nullptr);
  EXPECT_EQ(current_thrown_object().object, nullptr);
  try {
    throw std::string("outer");
  } catch (std::string& outer) {
    thrown_object const e = current_thrown_object();
    EXPECT_EQ(e.object, &outer);
    ASSERT_NE(e.type, nullptr);
    EXPECT_EQ(*e.type, typeid(std::string));
    EXPECT_EQ(e.type, abi::__cxa_current_exception_type());
    try {
      throw 5;
    } catch (int& inner) {
      // The innermost of two being handled.
      EXPECT_EQ(current_thrown_object().object, &inner);
      EXPECT_EQ(*current_thrown_object().type, typeid(int));
    }
    EXPECT_EQ(current_thrown_object().object, &outer);
  }
  EXPECT_EQ(current_thrown_object().object, nullptr);
}

TEST(thrown_object_of, reads_an_exception_ptr_without_rethrowing_it) {
  EXPECT_EQ(thrown_object_of(std::exception_ptr()).object, nullptr);
  EXPECT_EQ(thrown_object_of(std::exception_ptr()).type, nullptr);

  std::exception_ptr held;
  void* address = nullptr;
  try {
    throw several();
  } catch (several& e) {
    held = std::current_exception();
    address = &e;
  }
  // The handler has ended; the pointer keeps the object.
  thrown_object const e = thrown_object_of(held);
  EXPECT_EQ(e.object, address);
  ASSERT_NE(e.type, nullptr);
  EXPECT_EQ(*e.type, typeid(several));
  auto const* const standard = static_cast<std::out_of_range const*>(
      find_base_part(typeid(std::out_of_range), e.type, e.object));
  ASSERT_NE(standard, nullptr);
  EXPECT_STREQ(standard->what(), "several");

  // One made without a throw of the caller's, and one of a type without
  // a class.
  std::exception_ptr const made = std::make_exception_ptr(std::string("made"));
  thrown_object const m = thrown_object_of(made);
  ASSERT_NE(m.type, nullptr);
  EXPECT_EQ(*m.type, typeid(std::string));
  EXPECT_EQ(*static_cast<std::string const*>(m.object), "made");
  std::exception_ptr const number = std::make_exception_ptr(3.5);
  thrown_object const n = thrown_object_of(number);
  ASSERT_NE(n.type, nullptr);
  EXPECT_EQ(*n.type, typeid(double));
  EXPECT_EQ(*static_cast<double const*>(n.object), 3.5);

  // The same as the runtime's own answer while it is rethrown and handled.
  try {
    std::rethrow_exception(held);
  } catch (...) {
    EXPECT_EQ(thrown_object_of(held).type, abi::__cxa_current_exception_type());
    EXPECT_EQ(current_thrown_object().object, address);
  }
}

}  // namespace
