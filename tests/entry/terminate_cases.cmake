# The report of an exception that ends the program through std::terminate,
# one case per child process run of vexlo_terminate_child (the form of a
# case is that of cases.cmake). The report goes to the standard output, the
# verdict to the standard error, and the process ends as it would have:
# abort, whose status a signal on Linux and 3 under Wine.
set(verdict "******** errors detected; see standard output for details ********\n")
set(aborted "Subprocess aborted")
if(CRLF)
  set(aborted 3)
endif()

set(number "([0-9]+)")
set(journal "\\*\\*\\*\\* exception\\(205\\): std::runtime_error: journal is full\n\\*\\*\\*\\* thrown as: app::journal_error\n")
# A frame of the child in the named function.
function(frame_in out function)
  set(${out} "  #[0-9]+ vexlo_terminate_child[.a-z]*\\+0x[0-9a-f]+ in [^\n]*${function}[^\n]*\n" PARENT_SCOPE)
endfunction()
frame_in(in_write_journal "app::write_journal")
frame_in(in_flush_journal "app::flush_journal")
frame_in(in_commit "app::commit")
set(any_frames "(  #[0-9]+ [^\n]*\n)*")

# A worker thread's exception: the thread it came from, the conversion's
# kind and text, the real type; with the trace, the thrower first.
set(worker_report "^worker thread ${number}\n\n\\*\\*\\*\\* terminate called in thread ${number}\n${journal}")
vexlo_entry_case(ABORTS NAME terminate_worker MAINS worker_throws SAME_MATCHES
                 STDOUT_REGEX "${worker_report}$" STDERR "${verdict}" STATUS "${aborted}")
string(REPLACE "#[0-9]+" "#0" thrower_first "${in_write_journal}")
vexlo_entry_case(ABORTS NAME terminate_worker_trace MAINS worker_throws ENV "TAVIK_VEXLO_TRACE=yes" SAME_MATCHES
                 STDOUT_REGEX "${worker_report}\\*\\*\\*\\* thrown from:\n${thrower_first}${any_frames}$"
                 STDERR "${verdict}" STATUS "${aborted}")
# The causes, outermost first.
vexlo_entry_case(ABORTS NAME terminate_worker_nested MAINS worker_throws_nested SAME_MATCHES
                 STDOUT_REGEX "^worker thread ${number}\n\n\\*\\*\\*\\* terminate called in thread ${number}\n\\*\\*\\*\\* exception\\(205\\): std::runtime_error: cannot save the session\n\\*\\*\\*\\* thrown as: [^\n]*std::[^\n]*runtime_error[^\n]*\n\\*\\*\\*\\* caused by: app::journal_error: journal is full\n$"
                 STDERR "${verdict}" STATUS "${aborted}")
# Through the one call, without vexlo_main.
vexlo_entry_case(ABORTS NAME terminate_installed MAINS installed worker_throws SAME_MATCHES
                 STDOUT_REGEX "${worker_report}$" STDERR "${verdict}" STATUS "${aborted}")

# An exception that leaves a noexcept function: the function is on the stack.
set(main_report "^main thread ${number}\n\n\\*\\*\\*\\* terminate called in thread ${number}\n")
vexlo_entry_case(ABORTS NAME terminate_noexcept MAINS noexcept_violated ENV "TAVIK_VEXLO_TRACE=yes" SAME_MATCHES
                 STDOUT_REGEX "${main_report}${journal}\\*\\*\\*\\* thrown from:\n${any_frames}${in_flush_journal}${any_frames}$"
                 STDERR "${verdict}" STATUS "${aborted}")
# Thrown by a destructor while the stack unwinds: the exception that ended it.
vexlo_entry_case(ABORTS NAME terminate_while_unwinding MAINS throw_while_unwinding ENV "TAVIK_VEXLO_TRACE=yes" SAME_MATCHES
                 STDOUT_REGEX "${main_report}\\*\\*\\*\\* exception\\(205\\): std::runtime_error: rollback failed\n\\*\\*\\*\\* thrown as: std::runtime_error\n\\*\\*\\*\\* thrown from:\n${any_frames}${in_commit}${any_frames}$"
                 STDERR "${verdict}" STATUS "${aborted}")
# std::terminate called while an exception is handled, and with none.
vexlo_entry_case(ABORTS NAME terminate_while_handling MAINS terminate_while_handling SAME_MATCHES
                 STDOUT_REGEX "${main_report}${journal}$" STDERR "${verdict}" STATUS "${aborted}")
vexlo_entry_case(ABORTS NAME terminate_without_exception MAINS terminate_without_exception SAME_MATCHES
                 STDOUT_REGEX "^main thread ${number}\n\n\\*\\*\\*\\* terminate called in thread ${number} with no exception\n$"
                 STDERR "${verdict}" STATUS "${aborted}")

# Two threads at once: one whole report, then the end; the other thread
# waits for it.
vexlo_entry_case(ABORTS NAME terminate_two_threads MAINS two_workers_throw
                 STDOUT_REGEX "^\n\\*\\*\\*\\* terminate called in thread [0-9]+\n\\*\\*\\*\\* exception\\(205\\): std::runtime_error: (first|second)\n\\*\\*\\*\\* thrown as: std::runtime_error\n$"
                 STDERR "${verdict}" STATUS "${aborted}")

# A handler the program set first runs after the report, and is the
# program's again once vexlo_main has returned.
vexlo_entry_case(ABORTS NAME terminate_chains_own_handler MAINS own_handler worker_throws SAME_MATCHES
                 STDOUT_REGEX "${worker_report}$" STDERR "${verdict}own handler\n" STATUS "${aborted}")
vexlo_entry_case(ABORTS NAME terminate_own_handler_back MAINS own_handler after_return worker_throws
                 STDOUT_REGEX "^during the run: another handler\nstatus 0\nworker thread [0-9]+\n$" STDERR "no errors detected\nown handler\n" STATUS "${aborted}")
