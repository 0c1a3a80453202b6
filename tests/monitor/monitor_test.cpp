// The monitor around the conversion: the translator chain, nested runs and
// the debugger flag.
#include "record_of.hpp"

#include <tavik/debug.hpp>
#include <tavik/execution_monitor.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using tavik::execution_monitor;
using tavik::scoped_ptr;
using tavik::detail::translate_exception_base;
using tavik::unit_test::callback0;

// A link that logs its calls and its destruction, then runs the rest.
class logging_link : public translate_exception_base {
 public:
  logging_link(scoped_ptr<translate_exception_base>& holder, std::string name,
               std::vector<std::string>* log)
      : translate_exception_base(holder), name_(std::move(name)), log_(log) {}
  ~logging_link() override { log_->push_back("~" + name_); }

  int operator()(callback0<int> const& run) override {
    log_->push_back(name_);
    return next ? (*next)(run) : run();
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

class constant_link : public translate_exception_base {
 public:
  constant_link(scoped_ptr<translate_exception_base>& holder, int value)
      : translate_exception_base(holder), value_(value) {}
  int operator()(callback0<int> const&) override { return value_; }

 private:
  int value_;
};

class throwing_link : public translate_exception_base {
 public:
  explicit throwing_link(scoped_ptr<translate_exception_base>& holder)
      : translate_exception_base(holder) {}
  int operator()(callback0<int> const&) override { throw std::logic_error("from a link"); }
};

TEST(Monitor, StartsCatchingWithAnEmptyChain) {
  execution_monitor const monitor;
  EXPECT_TRUE(monitor.catch_system_errors);
  EXPECT_EQ(monitor.translator_chain, nullptr);
}

TEST(Chain, ConstructingALinkTakesTheChainOutOfTheHolder) {
  std::vector<std::string> log;
  scoped_ptr<translate_exception_base> holder;
  holder.reset(new logging_link(holder, "a", &log));
  translate_exception_base* const a = holder.get();
  auto* const b = new logging_link(holder, "b", &log);
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(b->next.get(), a);
  holder.reset(b);
}

TEST(Chain, RunsHeadFirstAndDestroysEveryLink) {
  std::vector<std::string> log;
  {
    execution_monitor monitor;
    for (char const* name : {"inner", "middle", "outer"}) {
      monitor.translator_chain.reset(new logging_link(monitor.translator_chain, name, &log));
    }
    int calls = 0;
    EXPECT_EQ(monitor.execute([&] { return ++calls * 5; }), 5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "middle", "inner"}));
    log.clear();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"~outer", "~middle", "~inner"}));
}

TEST(Chain, HeadLinksResultIsTheRunsResult) {
  execution_monitor monitor;
  monitor.translator_chain.reset(new constant_link(monitor.translator_chain, 33));
  bool ran = false;
  EXPECT_EQ(monitor.execute([&] {
    ran = true;
    return 1;
  }),
            33);
  EXPECT_FALSE(ran);
  EXPECT_EQ(monitor.catch_signals([] { return 1; }), 33);
}

TEST(Chain, ALinksExceptionIsConvertedLikeTheCallables) {
  execution_monitor monitor;
  monitor.translator_chain.reset(new throwing_link(monitor.translator_chain));
  try {
    monitor.execute([] { return 0; });
    FAIL() << "no record";
  } catch (tavik::execution_exception const& e) {
    EXPECT_EQ(vexlo_test::text(e.what()), "std::logic_error: from a link");
  }
}

TEST(CatchSignals, ConvertsNothing) {
  execution_monitor monitor;
  EXPECT_EQ(monitor.catch_signals([] { return 4; }), 4);
  EXPECT_THROW(monitor.catch_signals([]() -> int { throw 1; }), int);
}

TEST(RegisteredTranslator, ReplacesItsExceptionAndLetsOthersPass) {
  execution_monitor monitor;
  monitor.register_exception_translator<std::out_of_range>(
      [](std::out_of_range const& e) { throw std::string("translated ") + e.what(); });
  int observed = 0;
  monitor.register_exception_translator<int>([&observed](int const& e) { observed = e; });

  try {
    monitor.execute([]() -> int { throw std::out_of_range("index"); });
  } catch (tavik::execution_exception const& e) {
    EXPECT_EQ(vexlo_test::text(e.what()), "std::string: translated index");
  }
  try {
    monitor.execute([]() -> int { throw 12; });
  } catch (tavik::execution_exception const& e) {
    EXPECT_EQ(vexlo_test::text(e.what()), "unknown type");
  }
  EXPECT_EQ(observed, 12);
  EXPECT_EQ(monitor.execute([] { return 6; }), 6);
}

TEST(Nested, InnerRecordPassesTheOuterMonitorUntouched) {
  execution_monitor outer;
  try {
    outer.execute([] {
      execution_monitor inner;
      return inner.execute([]() -> int { throw std::runtime_error("inner failure"); });
    });
    FAIL() << "no record";
  } catch (tavik::execution_exception const& e) {
    EXPECT_EQ(e.code(), tavik::execution_exception::uncaught_exception_error);
    EXPECT_EQ(vexlo_test::text(e.what()), "std::runtime_error: inner failure");
  }
}

TEST(Nested, InnerResultIsTheOuterResult) {
  execution_monitor outer;
  EXPECT_EQ(outer.execute([] {
    execution_monitor inner;
    return inner.execute([] { return 9; }) + 1;
  }),
            10);
}

TEST(DebuggerFlag, WithoutADebuggerExecuteLeavesTheFlag) {
  if (tavik::debug::under_debugger()) GTEST_SKIP() << "this run is being debugged";
  execution_monitor monitor;
  monitor.execute([] { return 0; });
  EXPECT_TRUE(monitor.catch_system_errors);
  monitor.catch_system_errors = false;
  monitor.execute([] { return 0; });
  EXPECT_FALSE(monitor.catch_system_errors);
}

}  // namespace

namespace {

TEST(ReportBuffer, EachThreadKeepsItsOwnMessage) {
  auto fail_with = [](std::string text) {
    return [text]() -> int { throw std::runtime_error(text); };
  };
  execution_monitor here;
  try {
    here.execute(fail_with("on the test thread"));
    FAIL() << "no record";
  } catch (tavik::execution_exception const& mine) {
    std::string other;
    std::thread([&] {
      execution_monitor there;
      try {
        there.execute(fail_with("on another thread"));
      } catch (tavik::execution_exception const& theirs) {
        other = vexlo_test::text(theirs.what());
      }
    }).join();
    EXPECT_EQ(other, "std::runtime_error: on another thread");
    EXPECT_EQ(vexlo_test::text(mine.what()), "std::runtime_error: on the test thread");
  }
}

}  // namespace
