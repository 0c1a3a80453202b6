# Building, installing and adding vexlo as a subproject must work with CMake
# 3.16, and only a newer CMake can be run here: the lists that those builds
# read must use nothing that came later. Each entry of the table names a
# feature, the version that brought it, and a pattern that finds its use,
# separated by "~".
#   cmake -DROOT=<source tree> -P check_features.cmake
cmake_minimum_required(VERSION 3.16)

set(lists CMakeLists.txt examples/CMakeLists.txt bench/CMakeLists.txt fuzz/CMakeLists.txt
          cmake/vexlo-config.cmake.in cmake/vexlo_windows.cmake cmake/runtime_dlls.cmake
          cmake/vexlo_pc_paths.cmake cmake/mingw_find_root.cmake
          cmake/mingw_gcc_toolchain.cmake)
file(GLOB toolchains RELATIVE ${ROOT} ${ROOT}/cmake/toolchains/*.cmake)
list(APPEND lists ${toolchains})

set(features
    "PROJECT_IS_TOP_LEVEL~3.21~_IS_TOP_LEVEL"
    "$<TARGET_RUNTIME_DLLS>~3.21~\\$<TARGET_RUNTIME_DLLS"
    "install(RUNTIME_DEPENDENCY_SET), RUNTIME_DEPENDENCIES~3.21~RUNTIME_DEPENDENC"
    "install(IMPORTED_RUNTIME_ARTIFACTS)~3.21~IMPORTED_RUNTIME_ARTIFACTS"
    "cmake_path~3.20~cmake_path[ \t]*\\("
    "file(REAL_PATH)~3.19~REAL_PATH"
    "configure_file(FILE_PERMISSIONS)~3.19~configure_file[ \t]*\\([^)]*FILE_PERMISSIONS"
    "string(JSON)~3.19~string[ \t]*\\([ \t\n]*JSON"
    "find_program/find_library/find_file/find_path REQUIRED~3.18~find_(program|library|file|path)[ \t]*\\([^)]*[ \t\n]REQUIRED"
    "cmake_language~3.18~cmake_language[ \t]*\\("
    "file(CONFIGURE), file(ARCHIVE_*)~3.18~file[ \t]*\\([ \t\n]*(CONFIGURE|ARCHIVE_)"
    "$<LINK_LANGUAGE>~3.18~\\$<LINK_LANGUAGE"
    "foreach(ZIP_LISTS)~3.17~ZIP_LISTS"
    "CMAKE_CURRENT_FUNCTION~3.17~CMAKE_CURRENT_FUNCTION"
    "FILE_SET~3.23~FILE_SET"
    "$<PATH>, $<LINK_LIBRARY>, $<LINK_GROUP>~3.24~\\$<(PATH|LINK_LIBRARY|LINK_GROUP):"
    "COMPILE_WARNING_AS_ERROR~3.24~COMPILE_WARNING_AS_ERROR"
    "block, return(PROPAGATE)~3.25~(^|[^A-Za-z0-9_])block[ \t]*\\(|PROPAGATE"
    "add_subdirectory(SYSTEM), the SYSTEM property~3.25~[ \t\n]SYSTEM[ \t\n)]")

foreach(list_file IN LISTS lists)
  if(NOT EXISTS ${ROOT}/${list_file})
    message(SEND_ERROR "no ${list_file} in ${ROOT}")
    continue()
  endif()
  file(READ ${ROOT}/${list_file} text)
  # Comments may name anything.
  string(REGEX REPLACE "#[^\n]*" "" text "${text}")
  foreach(feature IN LISTS features)
    string(REPLACE "~" ";" feature "${feature}")
    list(GET feature 0 name)
    list(GET feature 1 version)
    list(GET feature 2 pattern)
    if(text MATCHES "${pattern}")
      message(SEND_ERROR "${list_file} uses ${name}, which needs CMake ${version}")
    endif()
  endforeach()
endforeach()

file(READ ${ROOT}/CMakeLists.txt top)
if(NOT top MATCHES "\ncmake_minimum_required\\(VERSION 3\\.16\\.\\.\\.[0-9.]+\\)")
  message(SEND_ERROR "CMakeLists.txt does not name 3.16 as its minimum, with a version range")
endif()
