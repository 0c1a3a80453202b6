#include "monitor/report_text.hpp"
#include "run_main.hpp"
#include "settings.hpp"
#include "system/error_text.hpp"
#include "terminate_report.hpp"
#include "trace_report.hpp"

#include <tavik/execution_monitor.hpp>
#include <tavik/unit_test/basic_cstring.hpp>
#include <tavik/unit_test/callback.hpp>
#include <tavik/vexlo_main.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>

namespace tavik {
namespace {

struct cpp_main_caller {
  entry::main_function_type main_function;
  int argc;
  char** argv;

  int operator()() const {
    // Reported like any other failure of the run, instead of a crash.
    if (!main_function) throw std::invalid_argument("vexlo_main was given a null main function");
    return main_function(argc, argv);
  }
};

int execute_on(execution_monitor& monitor, unit_test::callback0<int> const& run) {
  return monitor.execute(run);
}

// A clean run is confirmed only when what it wrote has left the process: a
// full device or a closed pipe shows only when the buffers are written out,
// and then the stream's state (or C stdio's error indicator) is all that is
// left of the loss. Both the C++ and the C stream are flushed, since either
// may hold the run's output, whether or not they are synchronised.
bool standard_output_delivered() {
  std::cout.flush();
  bool const stream_good = !std::cout.fail();
  bool const stdio_good = std::fflush(stdout) == 0 && !std::ferror(stdout);
  return stream_good && stdio_good;
}

}  // namespace

namespace entry {

int run_main(main_function_type main_function, int argc, char** argv, executor execute) {
  unit_test::const_string const catch_system_errors =
      environment_value("TAVIK_TEST_CATCH_SYSTEM_ERRORS");
  unit_test::const_string const break_at_throw = invoker_setting("TAVIK_VEXLO_BREAK");
  unit_test::const_string const attach_at_throw = invoker_setting("TAVIK_VEXLO_ATTACH");

  int status = 0;
  try {
    execution_monitor monitor;
    monitor.catch_system_errors = catch_system_errors != "no";
    monitor.break_at_throw_site = break_at_throw == "yes";
    monitor.attach_at_throw_site = attach_at_throw == "yes";

    // The callback is a temporary: released before anything is written.
    int const result =
        execute(monitor, unit_test::callback0<int>(cpp_main_caller{main_function, argc, argv}));

    if (result != 0) {
      std::cout << "\n**** error return code: " << result << std::endl;
      status = 1;
    }
  } catch (execution_exception const& e) {
    std::cout << "\n**** exception(" << e.code() << "): ";
    {
      // By its length: the message need not end in a NUL.
      std::string const message(e.what().begin(), e.what().size());
      std::cout << message;
    }
    std::cout << std::endl;
    // Read only now, like TAVIK_VEXLO_CONFIRM: the run may have set it.
    if (invoker_setting("TAVIK_VEXLO_TRACE") == "yes") entry::write_throw_site(std::cout, e);
    status = 200;
  } catch (system_error const& e) {
    system::error_text_buffer scratch;
    char const* const error_text = system::error_text(e.error_number, scratch);
    std::cout << "\n**** failed to initialize execution monitor."
              << "\n**** expression at fault: " << detail::printable_text(e.failed_expression)
              << "\n**** error(" << e.error_number << "): " << error_text << std::endl;
    status = 200;
  }

  if (status == 0 && !standard_output_delivered()) status = 1;

  if (status != 0) {
    std::cerr << detail::verdict << std::endl;
    return status;
  }

  // Read only now: the main function may have changed it.
  if (environment_value("TAVIK_VEXLO_CONFIRM") == "no") return 0;
  std::cerr.flush();
  std::cerr << "no errors detected" << std::endl;
  return 0;
}

}  // namespace entry

int vexlo_main(int (*main_function)(int, char**), int argc, char** argv) {
  entry::terminate_report_scope const reporting;
  return entry::run_main(main_function, argc, argv, &execute_on);
}

}  // namespace tavik
