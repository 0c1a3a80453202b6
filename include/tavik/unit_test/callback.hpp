// Copyable handles to callables, sharing one implementation between copies.
#ifndef TAVIK_UNIT_TEST_CALLBACK_HPP
#define TAVIK_UNIT_TEST_CALLBACK_HPP

#include <cstdlib>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace tavik {
namespace unit_test {
namespace ut_detail {

// The result type of a callable whose result nobody reads.
struct unused {};

template <typename R>
class callback0_impl {
 public:
  virtual ~callback0_impl() {}
  virtual R invoke() = 0;
};

template <typename R, typename Functor>
class callback0_impl_t : public callback0_impl<R> {
 public:
  explicit callback0_impl_t(Functor const& f) : functor_(f) {}
  R invoke() override { return functor_(); }

 private:
  Functor functor_;
};

template <typename T1, typename R>
class callback1_impl {
 public:
  virtual ~callback1_impl() {}
  virtual R invoke(T1 arg) = 0;
};

template <typename T1, typename R, typename Functor>
class callback1_impl_t : public callback1_impl<T1, R> {
 public:
  explicit callback1_impl_t(Functor const& f) : functor_(f) {}
  R invoke(T1 arg) override { return call(std::is_same<R, unused>(), std::forward<T1>(arg)); }

 private:
  // A callable behind an `unused` result may return anything, void included.
  R call(std::true_type, T1 arg) {
    functor_(std::forward<T1>(arg));
    return R();
  }
  R call(std::false_type, T1 arg) { return functor_(std::forward<T1>(arg)); }

  Functor functor_;
};

// Calling an empty handle is the caller's fault: a std::bad_function_call,
// or, in a program built without exceptions (which may still use the
// debugger helpers), the end of the process, as a standard std::function
// does there. Clang refuses a throw in such a program even in a template
// that is never instantiated.
[[noreturn]] inline void empty_callback_called() {
#if defined(__cpp_exceptions) || defined(__EXCEPTIONS) || defined(_CPPUNWIND)
  throw std::bad_function_call();
#else
  std::abort();
#endif
}

template <typename Functor, typename Handle>
using enable_functor =
    typename std::enable_if<!std::is_same<typename std::decay<Functor>::type, Handle>::value>::type;

}  // namespace ut_detail

// A handle to a callable taking nothing and returning R. Copies share one
// implementation; the implementation is allocated first, then its count block.
template <typename R>
class callback0 {
 public:
  callback0() = default;

  template <typename Functor, typename = ut_detail::enable_functor<Functor, callback0>,
            typename = typename std::enable_if<
                std::is_convertible<decltype(std::declval<typename std::decay<Functor>::type&>()()),
                                    R>::value>::type>
  callback0(Functor const& f)  // NOLINT(google-explicit-constructor)
      : impl_(new ut_detail::callback0_impl_t<R, typename std::decay<Functor>::type>(f)) {}

  // An empty handle has nothing to call: that is a failure, not a crash.
  R operator()() const {
    if (!impl_) ut_detail::empty_callback_called();
    return impl_->invoke();
  }

  explicit operator bool() const noexcept { return impl_ != nullptr; }

 private:
  std::shared_ptr<ut_detail::callback0_impl<R>> impl_;
};

// The one-argument counterpart. With R = ut_detail::unused the callable's own
// result, if any, is dropped.
template <typename T1, typename R = ut_detail::unused>
class callback1 {
 public:
  callback1() = default;

  template <typename Functor, typename = ut_detail::enable_functor<Functor, callback1>>
  callback1(Functor const& f)  // NOLINT(google-explicit-constructor)
      : impl_(new ut_detail::callback1_impl_t<T1, R, typename std::decay<Functor>::type>(f)) {}

  R operator()(T1 arg) const {
    if (!impl_) ut_detail::empty_callback_called();
    return impl_->invoke(std::forward<T1>(arg));
  }

  explicit operator bool() const noexcept { return impl_ != nullptr; }

 private:
  std::shared_ptr<ut_detail::callback1_impl<T1, R>> impl_;
};

}  // namespace unit_test
}  // namespace tavik

#endif
