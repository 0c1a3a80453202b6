# Every platform and runtime choice of the library, said once, as data: for
# each seam, the source files this build compiles. A seam is a tiny
# interface in src/ with one file per choice; no source chooses with the
# preprocessor. The library's list (CMakeLists.txt), the tests and
# scripts/mutate take their answers from here.
include_guard(GLOBAL)
include(CheckCXXSourceCompiles)

# The debugger support, the symbolizer and the privilege check, by
# VEXLO_PLATFORM, whose files are named after it:
#   linux     Linux with glibc
#   windows   Windows (mingw-w64), also under Wine
#   fallback  any other system: what can be done with the standard library
#             (the debugger support sees no debugger, has no template, and
#             breaks by raising SIGTRAP; a frame is shown by its address)
# VEXLO_PLATFORM_OVERRIDE chooses one instead, for instance the fallback on
# Linux, to build and test it where it is not the system's own.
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

# What a code address is; Linux's symbolizer asks libdw.so.1 at run time,
# and finds a module's separate debug file itself.
set(vexlo_symbolize_sources src/trace/symbolize_${VEXLO_PLATFORM}.cpp)
if(VEXLO_PLATFORM STREQUAL "linux")
  list(APPEND vexlo_symbolize_sources src/trace/debuginfo_linux.cpp)
endif()
# Whether the environment is the invoker's of a privileged process.
set(vexlo_secure_execution_sources src/system/secure_execution_${VEXLO_PLATFORM}.cpp)
# The calling thread's number, and a wait that never ends.
set(vexlo_this_thread_sources src/system/this_thread_${VEXLO_PLATFORM}.cpp)

# The system's own services, whatever the debugger support: a thread's
# end, the write into a type record that the loader made read-only (ELF
# program headers, or Windows), the loader's answers and the C runtime's
# error texts; and the system libraries that the library links.
if(WIN32)
  # The registry, loaded with the module, so that the start-up lookup
  # never loads it.
  set(vexlo_system_libraries advapi32)
  set(vexlo_thread_end_sources src/system/thread_end_windows.cpp)
  set(vexlo_read_only_sources src/system/read_only_windows.cpp)
  set(vexlo_loader_sources src/system/loader_windows.cpp)
  set(vexlo_error_text_sources src/system/error_text_windows.cpp)
else()
  # The thread's end is a pthread key (in libc itself from glibc 2.34 on,
  # in libpthread before).
  find_package(Threads REQUIRED)
  set(vexlo_system_libraries Threads::Threads)
  set(vexlo_thread_end_sources src/system/thread_end_posix.cpp)
  set(vexlo_read_only_sources src/system/read_only_elf.cpp)
  set(vexlo_loader_sources src/system/loader_posix.cpp)
  set(vexlo_error_text_sources src/system/error_text_posix.cpp)
endif()

# The C++ runtime's exception ABI: what the library reads of exception
# objects, and the probe that answers the runtime's handler search. Under
# libc++ a few things differ by nature in the tests as well: GoogleTest
# and Google Benchmark as Debian packs them are built for libstdc++, and
# libc++abi's own heap work and texts are not those the tests and the
# README expect.
check_cxx_source_compiles("#include <cstddef>\n#ifndef _LIBCPP_VERSION\n#error\n#endif\nint main() {}"
                          VEXLO_LIBCXX)
if(VEXLO_LIBCXX)
  set(vexlo_exception_abi_sources src/exception/exception_abi_libcxxabi.cpp
                                  src/throw_site/search_probe_libcxxabi.cpp)
else()
  set(vexlo_exception_abi_sources src/exception/exception_abi_libstdcxx.cpp
                                  src/throw_site/search_probe_libstdcxx.cpp)
endif()

# The unwinder that walks the thrower's stack: the table-based one of
# 64-bit Windows (SEH) names each frame's callee where the others, which
# read DWARF call-frame information or 32-bit ARM's own tables (EHABI),
# name the frame's own function; EHABI's has no normal stop.
check_cxx_source_compiles("#ifndef __SEH__\n#error\n#endif\nint main() {}" VEXLO_SEH_UNWINDER)
check_cxx_source_compiles("#include <unwind.h>\n#ifndef __ARM_EABI_UNWINDER__\n#error\n#endif\nint main() {}"
                          VEXLO_EHABI_UNWINDER)
if(VEXLO_SEH_UNWINDER)
  set(vexlo_unwinder_sources src/throw_site/unwinder_seh.cpp)
elseif(VEXLO_EHABI_UNWINDER)
  set(vexlo_unwinder_sources src/throw_site/unwinder_ehabi.cpp)
else()
  set(vexlo_unwinder_sources src/throw_site/unwinder_dwarf.cpp)
endif()

# The demangler's dialect: the spellings of this runtime's own demangler.
if(VEXLO_LIBCXX)
  set(vexlo_demangle_dialect_sources src/demangle/dialect_llvm.cpp)
else()
  set(vexlo_demangle_dialect_sources src/demangle/dialect_gnu.cpp)
endif()

# Every platform and runtime file of this build but the debugger
# support's (vexlo_platform_sources), which the tests replace.
set(vexlo_seam_sources
    ${vexlo_symbolize_sources}
    ${vexlo_secure_execution_sources}
    ${vexlo_this_thread_sources}
    ${vexlo_thread_end_sources}
    ${vexlo_read_only_sources}
    ${vexlo_loader_sources}
    ${vexlo_error_text_sources}
    ${vexlo_exception_abi_sources}
    ${vexlo_unwinder_sources}
    ${vexlo_demangle_dialect_sources})
