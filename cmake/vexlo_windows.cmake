# The Windows builds. vexlo.dll throws C++ exceptions across its boundary,
# which needs the compiler's shared runtime: those DLLs are gathered in the
# build's runtime-dlls/, stripped (CMAKE_STRIP), and installed beside
# vexlo.dll. A cross build also
# gets wine-run, which runs its programs under Wine (cmake/wine-run.in).
include_guard(GLOBAL)

if(MINGW)
  include(${CMAKE_CURRENT_LIST_DIR}/runtime_dlls.cmake)
  option(VEXLO_INSTALL_RUNTIME_DLLS
         "Install the compiler's runtime DLLs that vexlo.dll needs beside it in bin/" ON)
  set(VEXLO_RUNTIME_DLL_DIR ${PROJECT_BINARY_DIR}/runtime-dlls)
  file(MAKE_DIRECTORY ${VEXLO_RUNTIME_DLL_DIR})
  # Where the compiler links from: its runtime DLLs lie there or in the bin/
  # beside (cmake/runtime_dlls.cmake).
  set(vexlo_runtime_search ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
  if(CMAKE_SYSROOT)
    list(APPEND vexlo_runtime_search ${CMAKE_SYSROOT}/lib)
  endif()

  if(NOT CMAKE_OBJDUMP)
    message(WARNING "vexlo: no objdump (CMAKE_OBJDUMP) to read vexlo.dll's imports: "
                    "the compiler's runtime DLLs are neither gathered nor installed")
  else()
    # A C++ program of this compiler and these flags, read now, so that a
    # runtime DLL that cannot be found fails the configure rather than the
    # install or the program's start. Its DLLs are those of vexlo.dll: the
    # same compiler's C++ runtime. The answer is kept until the compiler,
    # its flags or the DLLs change, so that a configure again takes no new
    # program.
    set(vexlo_probe_key "${CMAKE_CXX_COMPILER}|${CMAKE_CXX_COMPILER_TARGET}|${CMAKE_CXX_FLAGS}|"
                        "${CMAKE_EXE_LINKER_FLAGS}|${vexlo_runtime_search}")
    set(vexlo_probe_current FALSE)
    if(DEFINED CACHE{VEXLO_RUNTIME_DLLS} AND "${VEXLO_RUNTIME_DLLS_KEY}" STREQUAL "${vexlo_probe_key}")
      set(vexlo_probe_current TRUE)
      foreach(dll IN LISTS VEXLO_RUNTIME_DLLS)
        if(NOT EXISTS "${dll}")
          set(vexlo_probe_current FALSE)
        endif()
      endforeach()
    endif()
    if(NOT vexlo_probe_current)
      set(vexlo_probe_dir ${PROJECT_BINARY_DIR}/runtime-dll-probe)
      file(WRITE ${vexlo_probe_dir}/probe.cpp
           "#include <stdexcept>\n#include <string>\n"
           "int main(int argc, char**) { try { if (argc > 5) throw std::runtime_error(std::string(\"x\")); }"
           " catch (std::exception const&) { return 1; } return 0; }\n")
      try_compile(vexlo_probe_built ${vexlo_probe_dir}/build SOURCES ${vexlo_probe_dir}/probe.cpp
                  COPY_FILE ${vexlo_probe_dir}/probe.exe OUTPUT_VARIABLE vexlo_probe_output)
      if(NOT vexlo_probe_built)
        message(FATAL_ERROR "vexlo: the compiler cannot build a C++ program:\n${vexlo_probe_output}")
      endif()
      vexlo_runtime_dlls(${CMAKE_OBJDUMP} ${CMAKE_CXX_COMPILER} "${vexlo_runtime_search}"
                         ${vexlo_probe_dir}/probe.exe vexlo_found_dlls)
      set(VEXLO_RUNTIME_DLLS "${vexlo_found_dlls}" CACHE INTERNAL
          "The compiler's runtime DLLs that its C++ programs need")
      set(VEXLO_RUNTIME_DLLS_KEY "${vexlo_probe_key}" CACHE INTERNAL
          "The compiler and flags that VEXLO_RUNTIME_DLLS was found for")
    endif()
    message(STATUS "vexlo: the compiler's runtime DLLs: ${VEXLO_RUNTIME_DLLS}")

    if(VEXLO_SHARED)
      # The runtime DLLs as imported shared libraries that vexlo links, so
      # that a project which builds vexlo as its subproject gets them, with
      # vexlo.dll, from $<TARGET_RUNTIME_DLLS:app>. Their link adds nothing:
      # the compiler links its runtime by itself, so the import library
      # that CMake asks of an imported DLL is an empty archive.
      set(vexlo_no_import_library ${PROJECT_BINARY_DIR}/runtime-dll-probe/libnothing.a)
      file(WRITE ${vexlo_no_import_library} "!<arch>\n")
      foreach(dll IN LISTS VEXLO_RUNTIME_DLLS)
        get_filename_component(name ${dll} NAME_WE)
        add_library(vexlo_runtime_${name} SHARED IMPORTED)
        set_target_properties(vexlo_runtime_${name} PROPERTIES IMPORTED_LOCATION ${dll}
                              IMPORTED_IMPLIB ${vexlo_no_import_library})
        target_link_libraries(vexlo PRIVATE vexlo_runtime_${name})
      endforeach()
      # Gathered after each link, from the DLL's own import table: only what
      # this compiler and these flags made it need (no libwinpthread-1.dll
      # under the win32 thread model, nothing with a static runtime).
      add_custom_command(TARGET vexlo POST_BUILD
                         COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:vexlo>
                                 -DOBJDUMP=${CMAKE_OBJDUMP} -DCOMPILER=${CMAKE_CXX_COMPILER}
                                 "-DSEARCH=${vexlo_runtime_search}"
                                 -DDESTINATION=${VEXLO_RUNTIME_DLL_DIR}
                                 -DSTRIP=${CMAKE_STRIP}
                                 -P ${PROJECT_SOURCE_DIR}/cmake/runtime_dlls.cmake
                         VERBATIM)
    else()
      # A static vexlo ships no DLL; the build's own programs still need the
      # compiler's runtime to run under Wine.
      file(REMOVE_RECURSE ${VEXLO_RUNTIME_DLL_DIR})
      file(COPY ${VEXLO_RUNTIME_DLLS} DESTINATION ${VEXLO_RUNTIME_DLL_DIR})
    endif()
  endif()
  if(VEXLO_INSTALL AND VEXLO_INSTALL_RUNTIME_DLLS AND VEXLO_SHARED)
    install(DIRECTORY ${VEXLO_RUNTIME_DLL_DIR}/ DESTINATION ${CMAKE_INSTALL_BINDIR}
            COMPONENT runtime)
  endif()
endif()

# wine-run for a cross build, where Wine is there to run it.
set(VEXLO_WINE_RUN "")
if(CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
  # The prefix is made for the build's architecture: left to itself, Wine
  # makes a 64-bit one wherever wine64 is installed.
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(VEXLO_WINEARCH win64)
  else()
    set(VEXLO_WINEARCH win32)
  endif()
  find_program(VEXLO_WINE_PROGRAM NAMES wine)
  find_program(VEXLO_WINESERVER NAMES wineserver)
  set(vexlo_wine_missing "")
  if(NOT VEXLO_WINE_PROGRAM OR NOT VEXLO_WINESERVER)
    set(vexlo_wine_missing "Wine is not installed")
  elseif(VEXLO_WINEARCH STREQUAL "win64" AND EXISTS /usr/lib/wine/wine
         AND NOT EXISTS /usr/lib/wine/wine64)
    # Debian's layout: wine32 alone cannot make a 64-bit prefix.
    set(vexlo_wine_missing "wine64 is not installed (Debian: apt-get install wine64)")
  endif()

  if(vexlo_wine_missing)
    message(STATUS "vexlo: ${vexlo_wine_missing}: no wine-run")
  else()
    set(VEXLO_WINE_RUN ${PROJECT_BINARY_DIR}/wine-run)
    set(VEXLO_WINEPREFIX ${PROJECT_BINARY_DIR}/wineprefix)
    # Written aside, then copied in place executable: configure_file sets
    # permissions only from CMake 3.19.
    configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.in ${PROJECT_BINARY_DIR}/wine-run.d/wine-run @ONLY)
    file(COPY ${PROJECT_BINARY_DIR}/wine-run.d/wine-run DESTINATION ${PROJECT_BINARY_DIR}
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                          WORLD_READ WORLD_EXECUTE)
    # ctest and the tests put it in front of the build's programs; an
    # emulator of the caller's own choosing stays.
    if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
      set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXLO_WINE_RUN})
    endif()
  endif()
endif()
