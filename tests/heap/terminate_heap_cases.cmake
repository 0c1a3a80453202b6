# The terminate report of a std::bad_alloc, with the heap refusing
# everything from before the throw on (vexlo_terminate_heap_child; the form
# of a case is that of tests/entry/cases.cmake). The child's own handler
# ends it after the report with status 7, and says that the heap refused
# what was asked of it meanwhile (the exception object, at least).
set(verdict "******** errors detected; see standard output for details ********\n")
set(bad_alloc_report "^\n\\*\\*\\*\\* terminate called in thread [0-9]+\n\\*\\*\\*\\* exception\\(205\\): std::bad_alloc: std::bad_alloc\n\\*\\*\\*\\* thrown as: std::bad_alloc\n")
vexlo_entry_case(NAME terminate_bad_alloc_without_heap
                 STDOUT_REGEX "${bad_alloc_report}$" STDERR "${verdict}heap refused some\n" STATUS 7)
# The frames keep their module and offset.
vexlo_entry_case(NAME terminate_bad_alloc_trace_without_heap ENV "TAVIK_VEXLO_TRACE=yes"
                 STDOUT_REGEX "${bad_alloc_report}\\*\\*\\*\\* thrown from:\n  #0 vexlo_terminate_heap_child\\+0x[0-9a-f]+[^\n]*\n(  #[0-9]+ [^\n]*\n)*$"
                 STDERR "${verdict}heap refused some\n" STATUS 7)
