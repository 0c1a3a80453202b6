# The compiler's runtime DLLs that a Windows module imports, directly or
# through one another. A program placed beside the module and these needs
# only the system's own DLLs besides.
#
# A DLL is the compiler's when the compiler names its path (g++ answers
# -print-file-name with it), or when it lies in one of the directories the
# compiler links from or in the bin/ beside one of them (clang answers the
# bare name; llvm-mingw keeps its DLLs in the sysroot's bin/). It is the
# system's when one of those directories holds its import library
# lib<name>.a, as mingw-w64 has for every system DLL. A DLL that is
# neither is an error: a package without it would not start.
#
# Included, it defines vexlo_runtime_dlls(); run as a script, it gathers
# the DLLs of LIBRARY in DESTINATION and nothing else, stripped with STRIP
# when one is named:
#   cmake -DLIBRARY=vexlo.dll -DOBJDUMP=objdump -DCOMPILER=c++ "-DSEARCH=dir;..."
#         -DDESTINATION=dir [-DSTRIP=strip] -P runtime_dlls.cmake
cmake_minimum_required(VERSION 3.16)

function(vexlo_imports_of objdump file out)
  execute_process(COMMAND ${objdump} -p ${file} RESULT_VARIABLE status OUTPUT_VARIABLE dump
                  ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read the import table of ${file}: ${error}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" entries "${dump}")
  string(REGEX REPLACE "DLL Name: " "" names "${entries}")
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The path of the compiler's DLL NAME, or "" for a system DLL; a name that
# is neither goes to the list named MISSING_LIST.
function(vexlo_runtime_dll compiler search name out missing_list)
  execute_process(COMMAND ${compiler} -print-file-name=${name} OUTPUT_VARIABLE path
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    get_filename_component(path "${path}" ABSOLUTE)
    set(${out} "${path}" PARENT_SCOPE)
    return()
  endif()
  foreach(directory IN LISTS search)
    foreach(candidate ${directory}/${name} ${directory}/../bin/${name})
      if(EXISTS "${candidate}")
        get_filename_component(path "${candidate}" ABSOLUTE)
        set(${out} "${path}" PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
  set(${out} "" PARENT_SCOPE)
  string(TOLOWER "${name}" key)
  string(REGEX REPLACE "\\.dll$" "" stem "${key}")
  foreach(directory IN LISTS search)
    if(EXISTS "${directory}/lib${stem}.a")
      return()
    endif()
  endforeach()
  set(${missing_list} ${${missing_list}} ${name} PARENT_SCOPE)
endfunction()

# The paths of the compiler's runtime DLLs that FILE needs, in OUT; fails
# with a message that names any DLL it can place nowhere.
function(vexlo_runtime_dlls objdump compiler search file out)
  vexlo_imports_of(${objdump} ${file} pending)
  set(seen "")
  set(found "")
  set(missing "")
  while(pending)
    list(POP_FRONT pending name)
    # Windows matches DLL names without regard to case.
    string(TOLOWER "${name}" key)
    if(key IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${key}")
    vexlo_runtime_dll(${compiler} "${search}" "${name}" path missing)
    if(path)
      list(APPEND found "${path}")
      vexlo_imports_of(${objdump} "${path}" imports)
      list(APPEND pending ${imports})
    endif()
  endwhile()
  if(missing)
    list(JOIN missing ", " missing)
    list(JOIN search "\n  " directories)
    message(FATAL_ERROR
            "vexlo: ${file} imports DLLs that are neither the compiler's nor the system's: "
            "${missing}. ${compiler} does not name their paths, they are not in the "
            "directories the compiler links from or the bin/ beside them, and no import "
            "library lib<name>.a there makes them system DLLs. "
            "The directories searched:\n  ${directories}")
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The copy of the compiler's DLL FROM that is shipped, TO. Debian's
# mingw-w64 keeps its DLLs' debug sections (libstdc++-6.dll: 23.7 MB, 2 MB
# without them),
# which a program's user never reads: the copy leaves them out. The
# compiler's own files stay as they are.
function(vexlo_ship_dll strip from to)
  # Copied by content: a link in the compiler's tree would not survive an
  # install.
  configure_file("${from}" "${to}" COPYONLY)
  if(NOT strip)
    return()
  endif()
  execute_process(COMMAND ${strip} --strip-unneeded ${to} RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    # llvm-strip 14, for one, cannot read GCC's libstdc++-6.dll; the DLL
    # still works whole.
    message(WARNING "vexlo: ${strip} cannot strip ${to}, which is shipped whole: ${output}")
    file(REMOVE "${to}")
    configure_file("${from}" "${to}" COPYONLY)
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vexlo_runtime_dlls(${OBJDUMP} ${COMPILER} "${SEARCH}" ${LIBRARY} paths)
  set(names "")
  foreach(path IN LISTS paths)
    get_filename_component(name "${path}" NAME)
    list(APPEND names "${name}")
    vexlo_ship_dll("${STRIP}" "${path}" "${DESTINATION}/${name}")
  endforeach()
  # What an earlier build needed and this one does not must not be shipped.
  file(GLOB present RELATIVE "${DESTINATION}" "${DESTINATION}/*")
  foreach(name IN LISTS present)
    if(NOT name IN_LIST names)
      file(REMOVE "${DESTINATION}/${name}")
    endif()
  endforeach()
endif()
