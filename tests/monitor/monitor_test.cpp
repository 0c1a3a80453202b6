// The monitor around the conversion: the translator chain, nested runs,
// when the caught object goes, and the debugger flag.
#include "support/record.hpp"

#include <tavik/debug.hpp>
#include <tavik/execution_monitor.hpp>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using tavik::execution_monitor;
using tavik::scoped_ptr;
using tavik::detail::translate_exception_base;
using tavik::unit_test::callback0;
using vexlo_test::record;
using vexlo_test::record_of_run;

// A link that logs its calls and its destruction, then runs the rest.
class logging_link : public translate_exception_base {
 public:
  // The base constructor moves the chain out of holder into next, so the caller must put the new
  // link back into the same holder. The log is not owned and must outlive the link, whose
  // destructor still writes to it.
  logging_link(scoped_ptr<translate_exception_base>& holder, std::string name,
               std::vector<std::string>* log)
      : translate_exception_base(holder), name_(std::move(name)), log_(log) {}
  // This body runs before the base part releases next, so a link logs its end ahead of the links
  // behind it.
  ~logging_link() override { log_->push_back("~" + name_); }

  int operator()(callback0<int> const& run) override {
    log_->push_back(name_);
    // The innermost link has a null next and calls the callable itself.
    return next ? (*next)(run) : run();
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// Answers without calling run or next, so neither the links behind it nor the callable get a turn.
class constant_link : public translate_exception_base {
 public:
  constant_link(scoped_ptr<translate_exception_base>& holder, int value)
      : translate_exception_base(holder), value_(value) {}
  int operator()(callback0<int> const&) override { return value_; }

 private:
  int value_;
};

// Throws from inside the chain before the callable is reached, so what leaves the chain is the
// link's own exception.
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
  // The link is constructed before reset is entered, so the holder is already empty when reset
  // stores the new head.
  holder.reset(new logging_link(holder, "a", &log));
  translate_exception_base* const a = holder.get();
  // Until the last line hands it back, b is held by a raw pointer alone. The checks between are
  // EXPECTs, which do not leave the test early and leak both links.
  auto* const b = new logging_link(holder, "b", &log);
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(b->next.get(), a);
  holder.reset(b);
}

TEST(Chain, RunsHeadFirstAndDestroysEveryLink) {
  std::vector<std::string> log;
  {
    // The inner scope ends the monitor, and its chain with it, while the log is still there to be
    // read.
    execution_monitor monitor;
    // Each new link becomes the head and owns the earlier ones, so the last one added, "outer",
    // runs first.
    for (char const* name : {"inner", "middle", "outer"}) {
      monitor.translator_chain.reset(new logging_link(monitor.translator_chain, name, &log));
    }
    int calls = 0;
    EXPECT_EQ(monitor.execute([&] { return ++calls * 5; }), 5);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"outer", "middle", "inner"}));
    // Drops the entries of the calls, so that only those of the destructors remain for the last
    // check.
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
  // catch_signals runs the chain too: the link's 33 comes back, not the callable's 1.
  EXPECT_EQ(monitor.catch_signals([] { return 1; }), 33);
}

// The conversion encloses the whole chain, not just the callable: the callable here returns 0, yet
// the run ends in a record.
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
  // The int arrives as it was thrown, where execute would have made a record of it. The lambda
  // spells out its return type because a body that only throws would deduce void.
  EXPECT_THROW(monitor.catch_signals([]() -> int { throw 1; }), int);
}

// An application error that the translators below know.
struct parse_error {
  int line;
};

// The translator works under both execute and catch_signals, and a run that throws nothing keeps
// its own result.
TEST(TypedTranslator, TurnsItsExceptionIntoTheRunsResult) {
  execution_monitor monitor;
  tavik::register_exception_translator<parse_error>(monitor,
                                                    [](parse_error const& e) { return e.line; });
  EXPECT_EQ(monitor.execute([]() -> int { throw parse_error{17}; }), 17);
  EXPECT_EQ(monitor.catch_signals([]() -> int { throw parse_error{18}; }), 18);
  EXPECT_EQ(monitor.execute([] { return 6; }), 6);
}

TEST(TypedTranslator, LetsEveryOtherExceptionPassToTheClauses) {
  execution_monitor monitor;
  bool called = false;
  tavik::register_exception_translator<parse_error>(monitor, [&called](parse_error const&) {
    called = true;
    return 0;
  });
  EXPECT_EQ(record_of_run(monitor, []() -> int { throw std::out_of_range("index 7"); }),
            record{"std::out_of_range: index 7"});
  // The abort ends the run with 0, which is also what the translator returns, so only the called
  // flag can tell the two apart.
  EXPECT_EQ(monitor.execute([]() -> int { throw tavik::execution_aborted(); }), 0);
  EXPECT_FALSE(called);
}

// The order rule stated at register_exception_translator.
TEST(TypedTranslator, FirstRegisteredSeesAnExceptionFirst) {
  std::vector<std::string> log;
  // The results differ, 2 here and 1 from broad, so a run's result names the translator that took
  // the exception.
  auto const narrow = [&log](std::runtime_error const& e) {
    log.push_back(std::string("std::runtime_error ") + e.what());
    return 2;
  };
  auto const broad = [&log](std::exception const& e) {
    log.push_back(std::string("std::exception ") + e.what());
    return 1;
  };
  // Returns void, and so has no result to offer in place of the exception.
  auto const observer = [&log](int e) { log.push_back(std::to_string(e)); };

  execution_monitor narrow_first;
  tavik::register_exception_translator<std::runtime_error>(narrow_first, narrow);
  tavik::register_exception_translator<std::exception>(narrow_first, broad);
  tavik::register_exception_translator<int>(narrow_first, observer);
  // A range_error matches both translators, and narrow, registered first, gives 2. The logic_error
  // below is no runtime_error, so it passes narrow and broad gives 1.
  EXPECT_EQ(narrow_first.execute([]() -> int { throw std::range_error("a"); }), 2);
  EXPECT_EQ(narrow_first.execute([]() -> int { throw std::logic_error("b"); }), 1);
  // An observer sees its exception, which then goes on to the clauses.
  EXPECT_EQ(record_of_run(narrow_first, []() -> int { throw 12; }), record{"unknown type"});

  execution_monitor broad_first;
  tavik::register_exception_translator<std::exception>(broad_first, broad);
  tavik::register_exception_translator<std::runtime_error>(broad_first, narrow);
  // The same kind of exception now stops at broad, which gives 1, and narrow does not see it.
  EXPECT_EQ(broad_first.execute([]() -> int { throw std::range_error("c"); }), 1);

  // Four runs leave four entries: no exception was shown to a second translator after the first
  // had turned it into a result.
  EXPECT_EQ(log, (std::vector<std::string>{"std::runtime_error a", "std::exception b", "12",
                                           "std::exception c"}));
}

TEST(TypedTranslator, HandsOverTheThrownObjectNotACopyOfItsBase) {
  execution_monitor monitor;
  bool whole = false;
  tavik::register_exception_translator<std::runtime_error>(
      monitor, [&whole](std::runtime_error const& e) {
        // The cast would fail on a copy sliced to runtime_error, and the equal addresses rule out
        // a copy of the whole object.
        whole = dynamic_cast<std::range_error const*>(&e) != nullptr &&
                &e == tavik::current_exception_cast<std::runtime_error>();
        return 0;
      });
  monitor.execute([]() -> int { throw std::range_error("derived"); });
  EXPECT_TRUE(whole);
}

// The record describes the string thrown by the translator, and the out_of_range leaves no trace
// but the text copied from it.
TEST(TypedTranslator, WhatItThrowsIsConvertedInPlaceOfTheOriginal) {
  execution_monitor monitor;
  tavik::register_exception_translator<std::out_of_range>(
      monitor,
      [](std::out_of_range const& e) -> int { throw std::string("translated ") + e.what(); });
  EXPECT_EQ(record_of_run(monitor, []() -> int { throw std::out_of_range("index"); }),
            record{"std::string: translated index"});
}

TEST(TypedTranslator, ARecordItThrowsPassesUnchanged) {
  // Static storage lets the lambda use the array without a capture and keeps the text alive while
  // the record travels.
  static char const message[] = "line 3: expected a number";
  execution_monitor monitor;
  // The parsed line serves as both code and line number, so a parse_error of 3 must show up as 3
  // in both places.
  tavik::register_exception_translator<parse_error>(monitor, [](parse_error const& e) -> int {
    throw tavik::execution_exception(
        static_cast<tavik::execution_exception::error_code>(e.line), message,
        tavik::execution_exception::location("input.cfg", static_cast<unsigned>(e.line), "parse"));
  });
  EXPECT_EQ(record_of_run(monitor, []() -> int { throw parse_error{3}; }),
            (record{message, "input.cfg", 3, "parse", 3}));
}

// The outer monitor meets the inner one's record as an exception from its own callable. A second
// conversion would change the message or the code.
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
    // Adding 1 to the inner 9 makes the outer result, 10, differ from the inner one.
    return inner.execute([] { return 9; }) + 1;
  }),
            10);
}

// How many exceptions were in flight as the last observed object went;
// -1 while none has gone.
int in_flight_at_its_end = -1;

template <typename Base>
struct observed : Base {
  using Base::Base;
  // An exception already caught is not counted, so 1 means that the record is on its way out as
  // this object dies.
  ~observed() { in_flight_at_its_end = std::uncaught_exceptions(); }
};
struct plain {};

// The caught object goes while the record leaves execute: neither before
// the record is thrown nor once the caller has caught it.
TEST(CaughtObject, GoesWhileTheRecordLeaves) {
  struct case_ {
    char const* name;
    std::function<int()> body;
    char const* message;
  };
  case_ const cases[] = {
      {"standard", []() -> int { throw observed<std::runtime_error>("kept"); },
       "std::runtime_error: kept"},
      {"tavik::exception", []() -> int { throw observed<tavik::exception>(); },
       "unknown tavik::exception"},
      {"unknown type", []() -> int { throw observed<plain>(); }, "unknown type"},
  };
  for (case_ const& c : cases) {
    // Reset for each case, or the 1 left by the case before could pass for this one's.
    in_flight_at_its_end = -1;
    execution_monitor monitor;
    try {
      monitor.execute(c.body);
      // Unlike FAIL, this does not return from the test, so the remaining cases still run.
      ADD_FAILURE() << c.name << ": no record";
    } catch (tavik::execution_exception const& e) {
      EXPECT_EQ(vexlo_test::text(e.what()), c.message) << c.name;
      // Read inside the handler: an object that outlived the throw would still show -1 here.
      EXPECT_EQ(in_flight_at_its_end, 1) << c.name << ": 0 is before the throw, -1 not yet";
    }
  }
}

TEST(DebuggerFlag, WithoutADebuggerExecuteLeavesTheFlag) {
  if (tavik::debug::under_debugger()) GTEST_SKIP() << "this run is being debugged";
  execution_monitor monitor;
  monitor.execute([] { return 0; });
  EXPECT_TRUE(monitor.catch_system_errors);
  // The second run starts from false, to show that execute does not switch the flag on either.
  monitor.catch_system_errors = false;
  monitor.execute([] { return 0; });
  EXPECT_FALSE(monitor.catch_system_errors);
}

}  // namespace

namespace {

TEST(ReportBuffer, EachThreadKeepsItsOwnMessage) {
  auto fail_with = [](std::string text) {
    // Captures a copy, since the parameter is gone by the time the returned callable runs.
    return [text]() -> int { throw std::runtime_error(text); };
  };
  execution_monitor here;
  try {
    here.execute(fail_with("on the test thread"));
    FAIL() << "no record";
  } catch (tavik::execution_exception const& mine) {
    std::string other;
    // The other thread converts while this thread's record is still held, and join makes its write
    // to other visible here. If the threads shared one buffer, mine would now read as the other
    // thread's message.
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
