# The platform that the library's platform units are built for: each such
# unit has one file per platform, named after VEXLO_PLATFORM.
#   linux     Linux with glibc
#   windows   Windows (mingw-w64), also under Wine
#   fallback  any other system: what can be done with the standard library
include_guard(GLOBAL)
if(WIN32)
  set(VEXLO_PLATFORM windows)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(VEXLO_PLATFORM linux)
else()
  set(VEXLO_PLATFORM fallback)
endif()

# Each unit's platform file.
if(WIN32)
  set(vexlo_platform_source src/debug/platform_windows.cpp)
  set(vexlo_thread_end_source src/monitor/thread_end_windows.cpp)
else()
  set(vexlo_platform_source src/debug/platform_posix.cpp)
  set(vexlo_thread_end_source src/monitor/thread_end_posix.cpp)
endif()
set(vexlo_trace_platform_source src/trace/symbolize_${VEXLO_PLATFORM}.cpp)
