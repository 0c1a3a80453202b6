# The platform that the library's platform units are built for, said once:
# the library's list takes its sources from here, and the tests and
# scripts/mutate read the same answer. Each such unit has one file per
# platform, named after VEXLO_PLATFORM.
#   linux     Linux with glibc
#   windows   Windows (mingw-w64), also under Wine
#   fallback  any other system: what can be done with the standard library
#             (the debugger support sees no debugger, has no template, and
#             breaks by raising SIGTRAP)
# VEXLO_PLATFORM_OVERRIDE chooses one instead, for instance the fallback on
# Linux, to build and test it where it is not the system's own.
include_guard(GLOBAL)
set(VEXLO_PLATFORM_OVERRIDE "" CACHE STRING
    "Platform units of another platform than the system's (linux, windows or fallback)")
if(VEXLO_PLATFORM_OVERRIDE)
  set(VEXLO_PLATFORM ${VEXLO_PLATFORM_OVERRIDE})
elseif(WIN32)
  set(VEXLO_PLATFORM windows)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(VEXLO_PLATFORM linux)
else()
  set(VEXLO_PLATFORM fallback)
endif()
if(NOT VEXLO_PLATFORM MATCHES "^(linux|windows|fallback)$")
  message(FATAL_ERROR "vexlo: VEXLO_PLATFORM_OVERRIDE is ${VEXLO_PLATFORM}: linux, windows or fallback")
endif()

# Each unit's platform file. The thread's end is seen through the system's
# threads, whatever the debugger support; so is the write into a type record
# that the loader made read-only, for the probe of the throw site.
if(WIN32)
  set(vexlo_thread_end_source src/monitor/thread_end_windows.cpp)
  set(vexlo_protect_source src/monitor/protect_windows.cpp)
else()
  set(vexlo_thread_end_source src/monitor/thread_end_posix.cpp)
  set(vexlo_protect_source src/monitor/protect_posix.cpp)
endif()
# Linux's symbolizer asks libdw.so.1 at run time, and finds a module's
# separate debug file itself.
set(vexlo_trace_platform_source src/trace/symbolize_${VEXLO_PLATFORM}.cpp)
if(VEXLO_PLATFORM STREQUAL "linux")
  list(APPEND vexlo_trace_platform_source src/trace/debuginfo_linux.cpp)
endif()
# Whether the environment is the invoker's of a privileged process.
set(vexlo_secure_execution_source src/system/secure_execution_${VEXLO_PLATFORM}.cpp)

# The sources of a platform's debugger support: its services,
# src/debug/platform_<platform>.cpp, and on Linux the start of a command,
# src/debug/start_linux.cpp. The tests build the fallback's beside the
# system's own.
function(vexlo_platform_sources_of VEXLO_PLATFORM out)
  set(sources src/debug/platform_${VEXLO_PLATFORM}.cpp)
  if(VEXLO_PLATFORM STREQUAL "linux")
    list(APPEND sources src/debug/start_linux.cpp)
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
vexlo_platform_sources_of(${VEXLO_PLATFORM} vexlo_platform_sources)
