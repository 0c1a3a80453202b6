# The entry wrapper's outcomes, one case per child process run. Each case:
#   NAME    the test's name
#   MAINS   the main functions that vexlo_entry_child hands to vexlo_main, in turn
#   ENV     variables set for the child; both of the wrapper's are unset otherwise
#   STDOUT, STDERR, STATUS   the exact bytes of each stream and the exit status
#   MERGED  both streams through one pipe; by default STDOUT then STDERR
# Texts are written with \n; on Windows the C runtime writes \r\n instead.

set(verdict "******** errors detected; see standard output for details ********\n")
set(confirmation "no errors detected\n")

# A clean run: the confirmation unless TAVIK_VEXLO_CONFIRM is exactly "no".
vexlo_entry_case(NAME clean_confirm_unset MAINS return_0 STDOUT "" STDERR "${confirmation}" STATUS 0)
vexlo_entry_case(NAME clean_confirm_no MAINS return_0 ENV "TAVIK_VEXLO_CONFIRM=no"
                 STDOUT "" STDERR "" STATUS 0)
vexlo_entry_case(NAME clean_confirm_upper_no MAINS return_0 ENV "TAVIK_VEXLO_CONFIRM=NO"
                 STDOUT "" STDERR "${confirmation}" STATUS 0)
vexlo_entry_case(NAME clean_confirm_capital_no MAINS return_0 ENV "TAVIK_VEXLO_CONFIRM=No"
                 STDOUT "" STDERR "${confirmation}" STATUS 0)
vexlo_entry_case(NAME clean_confirm_n MAINS return_0 ENV "TAVIK_VEXLO_CONFIRM=n"
                 STDOUT "" STDERR "${confirmation}" STATUS 0)
vexlo_entry_case(NAME clean_confirm_no_blank MAINS return_0 ENV "TAVIK_VEXLO_CONFIRM=no "
                 STDOUT "" STDERR "${confirmation}" STATUS 0)
vexlo_entry_case(NAME clean_confirm_empty MAINS return_0 ENV "TAVIK_VEXLO_CONFIRM="
                 STDOUT "" STDERR "${confirmation}" STATUS 0)
vexlo_entry_case(NAME clean_catch_system_errors_no MAINS return_0
                 ENV "TAVIK_TEST_CATCH_SYSTEM_ERRORS=no"
                 STDOUT "" STDERR "${confirmation}" STATUS 0)

# The variable that counts is the one at the end of the run.
vexlo_entry_case(NAME main_sets_confirm_no MAINS set_confirm_no STDOUT "" STDERR "" STATUS 0)
vexlo_entry_case(NAME main_clears_confirm MAINS clear_confirm ENV "TAVIK_VEXLO_CONFIRM=no"
                 STDOUT "" STDERR "${confirmation}" STATUS 0)

# A quiet abort ends like a clean return.
vexlo_entry_case(NAME aborted MAINS abort_run STDOUT "" STDERR "${confirmation}" STATUS 0)
vexlo_entry_case(NAME aborted_confirm_no MAINS abort_run ENV "TAVIK_VEXLO_CONFIRM=no"
                 STDOUT "" STDERR "" STATUS 0)

# Any result but 0 is status 1, whatever TAVIK_VEXLO_CONFIRM says.
vexlo_entry_case(NAME result_3 MAINS return_3
                 STDOUT "\n**** error return code: 3\n" STDERR "${verdict}" STATUS 1)
vexlo_entry_case(NAME result_3_confirm_no MAINS return_3 ENV "TAVIK_VEXLO_CONFIRM=no"
                 STDOUT "\n**** error return code: 3\n" STDERR "${verdict}" STATUS 1)
vexlo_entry_case(NAME result_minus_1 MAINS return_minus_1
                 STDOUT "\n**** error return code: -1\n" STDERR "${verdict}" STATUS 1)
vexlo_entry_case(NAME result_200 MAINS return_200
                 STDOUT "\n**** error return code: 200\n" STDERR "${verdict}" STATUS 1)
vexlo_entry_case(NAME result_in_the_streams_base MAINS return_255_in_hex
                 STDOUT "\n**** error return code: ff\n" STDERR "${verdict}" STATUS 1)

# Every exception is status 200, reported with its code and message.
vexlo_entry_case(NAME c_string MAINS throw_c_string
                 STDOUT "\n**** exception(205): C string: disk full\n" STDERR "${verdict}" STATUS 200)
vexlo_entry_case(NAME c_string_confirm_no MAINS throw_c_string ENV "TAVIK_VEXLO_CONFIRM=no"
                 STDOUT "\n**** exception(205): C string: disk full\n" STDERR "${verdict}" STATUS 200)
vexlo_entry_case(NAME std_string MAINS throw_std_string
                 STDOUT "\n**** exception(205): std::string: no such user\n" STDERR "${verdict}" STATUS 200)
vexlo_entry_case(NAME standard_exception MAINS throw_out_of_range
                 STDOUT "\n**** exception(205): std::out_of_range: index 7\n" STDERR "${verdict}" STATUS 200)
vexlo_entry_case(NAME tavik_exception MAINS throw_tavik_exception
                 STDOUT "\n**** exception(205): unknown tavik::exception\n" STDERR "${verdict}" STATUS 200)
vexlo_entry_case(NAME system_error MAINS throw_system_error
                 STDOUT "\n**** exception(205): system_error produced by: open(\"settings.ini\"): No such file or directory\n"
                 STDERR "${verdict}" STATUS 200)
vexlo_entry_case(NAME unknown_type MAINS throw_int
                 STDOUT "\n**** exception(205): unknown type\n" STDERR "${verdict}" STATUS 200)
vexlo_entry_case(NAME own_execution_exception MAINS throw_execution_exception
                 STDOUT "\n**** exception(-7): checksum mismatch\n" STDERR "${verdict}" STATUS 200)
vexlo_entry_case(NAME own_execution_exception_empty_message MAINS throw_execution_exception_empty
                 STDOUT "\n**** exception(205): uncaught exception, system error or abort requested\n"
                 STDERR "${verdict}" STATUS 200)
string(REPEAT "x" 600 long_message)
vexlo_entry_case(NAME long_record_outside_the_codes MAINS throw_long_record_outside_the_codes
                 STDOUT "\n**** exception(-2147483648): ${long_message}\n"
                 STDERR "${verdict}" STATUS 200)
vexlo_entry_case(NAME record_shorter_than_its_text MAINS throw_record_shorter_than_its_text
                 STDOUT "\n**** exception(205): checksum\n" STDERR "${verdict}" STATUS 200)
vexlo_entry_case(NAME null_main_function MAINS null
                 STDOUT "\n**** exception(205): std::invalid_argument: vexlo_main was given a null main function\n"
                 STDERR "${verdict}" STATUS 200)

# Output left without a line end: the report's leading line feed ends it,
# and it is out before the verdict, C stdio buffer included.
vexlo_entry_case(NAME partial_line_result MAINS partial_line_return_3
                 STDOUT "partial\n**** error return code: 3\n" STDERR "${verdict}" STATUS 1)
vexlo_entry_case(NAME partial_line_exception MAINS partial_printf_throw
                 STDOUT "partial\n**** exception(205): C string: late failure\n"
                 STDERR "${verdict}" STATUS 200)

# With the standard error no longer flushing the standard output first, the
# report is still out before the verdict.
vexlo_entry_case(NAME untied_result MAINS untied_return_3
                 STDOUT "\n**** error return code: 3\n" STDERR "${verdict}" STATUS 1)
vexlo_entry_case(NAME untied_exception MAINS untied_throw
                 STDOUT "\n**** exception(205): C string: late failure\n" STDERR "${verdict}" STATUS 200)

# Two calls in one process: each reports its own run and reads the
# variables anew.
vexlo_entry_case(NAME two_calls MAINS throw_c_string return_3
                 STDOUT "\n**** exception(205): C string: disk full\nstatus 200\n\n**** error return code: 3\n"
                 STDERR "${verdict}${verdict}" STATUS 1
                 MERGED "\n**** exception(205): C string: disk full\n${verdict}status 200\n\n**** error return code: 3\n${verdict}")
vexlo_entry_case(NAME two_calls_read_confirm_anew MAINS return_0 set_confirm_no
                 STDOUT "status 0\n" STDERR "${confirmation}" STATUS 0
                 MERGED "${confirmation}status 0\n")

# Output that never reached its device: the run failed, even though the main
# function returned 0, and TAVIK_VEXLO_CONFIRM=no cannot hide it. Whatever
# the program wrote lies in a buffer until the wrapper writes it out.
foreach(device full read_only broken_pipe windows_closed_pipe)
  foreach(main print_return_0 printf_return_0 unsynced_print_return_0)
    vexlo_entry_case(NAME lost_${device}_${main} MAINS ${main} STDOUT_TO ${device}
                     STDERR "${verdict}" STATUS 1)
  endforeach()
  vexlo_entry_case(NAME lost_${device}_confirm_no MAINS print_return_0 STDOUT_TO ${device}
                   ENV "TAVIK_VEXLO_CONFIRM=no" STDERR "${verdict}" STATUS 1)
  # The other outcomes keep their own status.
  vexlo_entry_case(NAME lost_${device}_result_3 MAINS return_3 STDOUT_TO ${device}
                   STDERR "${verdict}" STATUS 1)
  vexlo_entry_case(NAME lost_${device}_exception MAINS throw_c_string STDOUT_TO ${device}
                   STDERR "${verdict}" STATUS 200)
endforeach()
# Nothing written, nothing lost: a run that printed nothing is confirmed
# wherever its standard output goes.
foreach(device full read_only broken_pipe null windows_closed_pipe nul)
  vexlo_entry_case(NAME quiet_on_${device} MAINS return_0 STDOUT_TO ${device}
                   STDERR "${confirmation}" STATUS 0)
endforeach()
foreach(device null nul)
  vexlo_entry_case(NAME delivered_to_${device} MAINS print_return_0 STDOUT_TO ${device}
                   STDERR "${confirmation}" STATUS 0)
endforeach()

# A main function that ends its own thread inside the run: the thread ends,
# the process goes on with its other thread, which reports so once the main
# thread has ended, and exits 0; the wrapper writes nothing (its run never
# ended). Where glibc ends the thread by unwinding it; not on libc++, whose
# unwinder cannot carry that unwind (tests/monitor/CMakeLists.txt says why),
# and not on Windows, where winpthreads ends a thread without unwinding it
# (tests/monitor/thread_end_test.cpp runs that in one process).
if(NOT WIN32 AND NOT VEXLO_LIBCXX)
  vexlo_entry_case(NAME main_thread_ends_itself MAINS end_main_thread
                   STDOUT "the process goes on after its main thread\n" STDERR "" STATUS 0)
endif()

# TAVIK_VEXLO_TRACE exactly "yes": after the exception report, the real type
# and the thrower's frames, the thrower first, without the frames of the
# library and of the C++ runtime (std::stoi's own, under libc++). The
# functions are named on every build; Windows' DbgHelp gives no parameters.
set(stoi_trace "^\n\\*\\*\\*\\* exception\\(205\\): std::invalid_argument: stoi[^\n]*\n\\*\\*\\*\\* thrown as: std::invalid_argument\n\\*\\*\\*\\* thrown from:\n")
# Optimised, the standard library's conversion is inlined in parse_port:
# each of its inlined calls is a frame of its own, and parse_port's is at
# the line of its call of std::stoi (Linux reads the inlined calls; this
# script learns that it runs a Windows program from CRLF).
# The line of entry_child.cpp that holds `text`.
function(child_line text out)
  file(READ "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/entry_child.cpp" child_source)
  string(FIND "${child_source}" "${text}" at)
  string(SUBSTRING "${child_source}" 0 ${at} before)
  string(REGEX MATCHALL "\n" line_ends "${before}")
  list(LENGTH line_ends line)
  math(EXPR line "${line} + 1")
  set(${out} ${line} PARENT_SCOPE)
endfunction()
# A frame's place at that line, where the build's frames name their lines
# as the source has them (Linux); any place, or none, elsewhere.
function(child_place text out)
  set(place "( at [^\n]*)?")
  if(NOT WIN32 AND NOT CRLF)
    child_line("${text}" line)
    set(place " at [^\n]*entry_child\\.cpp:${line}")
  endif()
  set(${out} "${place}" PARENT_SCOPE)
endfunction()
child_place("int const port = std::stoi(text);" parse_port_line)
string(APPEND stoi_trace "(  #[0-9]+ vexlo_entry_child[.a-z]*\\+0x[0-9a-f]+ in [^\n]*(std|__gnu_cxx)::[^\n]*\n)*")
string(APPEND stoi_trace "  #[0-9]+ vexlo_entry_child[.a-z]*\\+0x[0-9a-f]+ in entry_trace::parse_port[^\n]*${parse_port_line}\n")
string(APPEND stoi_trace "  #[0-9]+ vexlo_entry_child[.a-z]*\\+0x[0-9a-f]+ in entry_trace::read_settings[^\n]*\n")
string(APPEND stoi_trace "  #[0-9]+ vexlo_entry_child[.a-z]*\\+0x[0-9a-f]+ in entry_trace::start_server[^\n]*\n")
string(APPEND stoi_trace "(  #[0-9]+ [^\n]*\n)*$")
vexlo_entry_case(NAME trace_stoi MAINS throw_from_stoi ENV "TAVIK_VEXLO_TRACE=yes"
                 STDOUT_REGEX "${stoi_trace}" STDERR "${verdict}" STATUS 200)
# TAVIK_THROW's own helpers are left out, inlined or not: the thrower's
# frame comes first, at the line of its TAVIK_THROW (on Linux).
child_place("TAVIK_THROW(std::out_of_range" located_line)
set(located_trace "^\n\\*\\*\\*\\* exception\\(205\\): std::out_of_range: port below 1024\n")
# Named by the type given to TAVIK_THROW, not by the class it throws.
string(APPEND located_trace "\\*\\*\\*\\* thrown as: std::out_of_range\n\\*\\*\\*\\* thrown from:\n")
string(APPEND located_trace "  #0 vexlo_entry_child[.a-z]*\\+0x[0-9a-f]+ in entry_trace::check_port[^\n]*${located_line}\n")
string(APPEND located_trace "(  #[0-9]+ [^\n]*\n)*$")
# Linux only: under Wine, 32-bit DbgHelp names no frame of TAVIK_THROW's
# helper, and the capture there ends at it.
if(NOT WIN32)
  vexlo_entry_case(NAME trace_located MAINS throw_located ENV "TAVIK_VEXLO_TRACE=yes"
                   STDOUT_REGEX "${located_trace}" STDERR "${verdict}" STATUS 200)
endif()
# A nested exception: its level after the real type of the outer one.
set(nested_trace "^\n\\*\\*\\*\\* exception\\(205\\): std::runtime_error: cannot start the server\n")
string(APPEND nested_trace "\\*\\*\\*\\* thrown as: [^\n]*std::[^\n]*runtime_error[^\n]*\n")
string(APPEND nested_trace "\\*\\*\\*\\* caused by: std::invalid_argument: stoi[^\n]*\n")
string(APPEND nested_trace "\\*\\*\\*\\* thrown from:\n(  #[0-9]+ vexlo_entry_child[^\n]*\n)+$")
vexlo_entry_case(NAME trace_nested MAINS throw_nested ENV "TAVIK_VEXLO_TRACE=yes"
                 STDOUT_REGEX "${nested_trace}" STDERR "${verdict}" STATUS 200)
# The trace's own lines show control characters escaped: no text writes a
# line that reads as the library's.
set(forged_trace "^\n\\*\\*\\*\\* exception\\(205\\): std::runtime_error: outer\n\\*\\*\\*\\* thrown as: [^\n]*\n")
string(APPEND forged_trace "\\*\\*\\*\\* caused by: std::runtime_error: bad\\\\n\\*\\*\\*\\* thrown from:\\\\n  #0 forged\\\\r\\\\x1b\\[2K\n")
string(APPEND forged_trace "\\*\\*\\*\\* thrown from:\n(  #[0-9]+ vexlo_entry_child[^\n]*\n)+$")
vexlo_entry_case(NAME trace_escaped MAINS throw_nested_forged ENV "TAVIK_VEXLO_TRACE=yes"
                 STDOUT_REGEX "${forged_trace}" STDERR "${verdict}" STATUS 200)
# What the trace cut, each said by its own line: the causes past the 7th
# but the innermost, the root, which comes last; a cause's text past 255
# characters; and the frames past the 32nd.
string(REPEAT "t" 255 text_kept)
set(cut_trace "^\n\\*\\*\\*\\* exception\\(205\\): std::runtime_error: level 10\n\\*\\*\\*\\* thrown as: [^\n]*\n")
foreach(level RANGE 9 3 -1)
  string(APPEND cut_trace "\\*\\*\\*\\* caused by: [^\n]*: level ${level}\n")
endforeach()
string(APPEND cut_trace "\\*\\*\\*\\* caused by: \\.\\.\\. \\(more causes not kept\\)\n")
string(APPEND cut_trace "\\*\\*\\*\\* caused by: std::invalid_argument: ${text_kept}\\.\\.\\.\n")
string(APPEND cut_trace "\\*\\*\\*\\* thrown from:\n(  #[0-9]+ [^\n]*\n)*(  #[0-9]+ vexlo_entry_child[^\n]* in [^\n]*entry_trace::throw_deep[^\n]*\n)+")
string(APPEND cut_trace "  \\.\\.\\. \\(more frames not kept\\)\n$")
vexlo_entry_case(NAME trace_cut MAINS throw_cut_everywhere ENV "TAVIK_VEXLO_TRACE=yes"
                 STDOUT_REGEX "${cut_trace}" STDERR "${verdict}" STATUS 200)
# A message cut to its 510 characters is the monitor's own: the trace follows.
string(REPEAT "m" 490 what_kept)
set(long_what_trace "^\n\\*\\*\\*\\* exception\\(205\\): std::runtime_error: ${what_kept}\n")
string(APPEND long_what_trace "\\*\\*\\*\\* thrown as: std::runtime_error\n\\*\\*\\*\\* thrown from:\n(  #[0-9]+ [^\n]*\n)+$")
vexlo_entry_case(NAME trace_long_what MAINS throw_long_what ENV "TAVIK_VEXLO_TRACE=yes"
                 STDOUT_REGEX "${long_what_trace}" STDERR "${verdict}" STATUS 200)
# A rethrow: `throw;` in a catch clause, std::rethrow_exception, and an
# exception carried back from another thread by std::future. The thrown
# object is the first throw's; the frames, the rethrower first, are the
# rethrow's, and say so.
set(rethrown_report "^\n\\*\\*\\*\\* exception\\(205\\): std::invalid_argument: stoi[^\n]*\n\\*\\*\\*\\* thrown as: std::invalid_argument\n\\*\\*\\*\\* rethrown from:\n")
set(child_frame "vexlo_entry_child[.a-z]*\\+0x[0-9a-f]+ in [^\n]*")
foreach(rethrow "rethrow_in_catch:relay_port" "rethrow_exception_ptr:hand_back_port"
        "rethrow_from_future:wait_for_port")
  string(REPLACE ":" ";" rethrow "${rethrow}")
  list(GET rethrow 0 main)
  list(GET rethrow 1 rethrower)
  # The future's own inlined frames may come before its caller's.
  set(before_rethrower "")
  if(main STREQUAL "rethrow_from_future")
    set(before_rethrower "(  #[0-9]+ ${child_frame}std::[^\n]*\n)*")
  endif()
  vexlo_entry_case(NAME trace_${main} MAINS ${main} ENV "TAVIK_VEXLO_TRACE=yes"
                   STDOUT_REGEX "${rethrown_report}${before_rethrower}  #[0-9]+ ${child_frame}entry_trace::${rethrower}[^\n]*\n(  #[0-9]+ [^\n]*\n)*$"
                   STDERR "${verdict}" STATUS 200)
endforeach()
# A cause thrown with TAVIK_THROW: the type it was given and its place.
child_line("TAVIK_THROW(std::runtime_error(\"store locked\"))" store_line)
set(located_cause "^\n\\*\\*\\*\\* exception\\(205\\): std::runtime_error: cannot open the store\n\\*\\*\\*\\* thrown as: [^\n]*\n")
string(APPEND located_cause "\\*\\*\\*\\* caused by: std::runtime_error in lock_store at [^\n]*entry_child\\.cpp:${store_line}: store locked\n")
# What these two check is the cause's line: the frames after it, which
# the trace cases check, are there wherever the throw site keeps frames.
set(any_frames "(\\*\\*\\*\\* thrown from:\n(  #[0-9]+ [^\n]*\n)+)?$")
string(APPEND located_cause "${any_frames}")
vexlo_entry_case(NAME trace_located_cause MAINS throw_located_cause ENV "TAVIK_VEXLO_TRACE=yes"
                 STDOUT_REGEX "${located_cause}" STDERR "${verdict}" STATUS 200)
# A cause without a text: its type alone, no separator after it.
set(int_cause "^\n\\*\\*\\*\\* exception\\(205\\): std::runtime_error: outer\n\\*\\*\\*\\* thrown as: [^\n]*\n")
string(APPEND int_cause "\\*\\*\\*\\* caused by: int\n${any_frames}")
vexlo_entry_case(NAME trace_cause_without_text MAINS throw_nested_int ENV "TAVIK_VEXLO_TRACE=yes"
                 STDOUT_REGEX "${int_cause}" STDERR "${verdict}" STATUS 200)
# A name of some 600 characters, most of them parameters: they go first,
# and the name is whole (DbgHelp names no parameters at all).
child_place("throw std::runtime_error(\"no settings\")" long_name_line)
set(long_name "^\n\\*\\*\\*\\* exception\\(205\\): std::runtime_error: no settings\n\\*\\*\\*\\* thrown as: std::runtime_error\n\\*\\*\\*\\* thrown from:\n")
string(APPEND long_name "  #0 vexlo_entry_child[.a-z]*\\+0x[0-9a-f]+ in entry_trace::merge_settings(\\(\\.\\.\\.\\))?( \\[clone [^]\n]*\\])?${long_name_line}\n")
string(APPEND long_name "(  #[0-9]+ [^\n]*\n)*$")
vexlo_entry_case(NAME trace_long_name MAINS throw_long_name ENV "TAVIK_VEXLO_TRACE=yes"
                 STDOUT_REGEX "${long_name}" STDERR "${verdict}" STATUS 200)
# Read after the run, so the program may set it itself.
vexlo_entry_case(NAME trace_set_by_main MAINS set_trace_and_throw
                 STDOUT_REGEX "${stoi_trace}" STDERR "${verdict}" STATUS 200)
# Any other value, and no variable, leave every byte as it was (libc++ says
# more of the failed conversion).
set(stoi_report "\n**** exception(205): std::invalid_argument: stoi\n")
if(VEXLO_LIBCXX)
  set(stoi_report "\n**** exception(205): std::invalid_argument: stoi: no conversion\n")
endif()
foreach(value "" "YES" "Yes" "yes " "y" "1")
  string(MAKE_C_IDENTIFIER "trace_${value}_off" name)
  vexlo_entry_case(NAME ${name} MAINS throw_from_stoi ENV "TAVIK_VEXLO_TRACE=${value}"
                   STDOUT "${stoi_report}" STDERR "${verdict}" STATUS 200)
endforeach()
vexlo_entry_case(NAME trace_unset MAINS throw_from_stoi
                 STDOUT "${stoi_report}" STDERR "${verdict}" STATUS 200)
# Nothing to add where the monitor made no record, or there was no exception.
vexlo_entry_case(NAME trace_own_record MAINS throw_execution_exception ENV "TAVIK_VEXLO_TRACE=yes"
                 STDOUT "\n**** exception(-7): checksum mismatch\n" STDERR "${verdict}" STATUS 200)
vexlo_entry_case(NAME trace_clean_run MAINS return_0 ENV "TAVIK_VEXLO_TRACE=yes"
                 STDOUT "" STDERR "${confirmation}" STATUS 0)
vexlo_entry_case(NAME trace_result_3 MAINS return_3 ENV "TAVIK_VEXLO_TRACE=yes"
                 STDOUT "\n**** error return code: 3\n" STDERR "${verdict}" STATUS 1)
