# Gathers in DESTINATION the compiler's runtime DLLs that LIBRARY imports,
# directly or through one another, and nothing else. A program placed
# beside LIBRARY and these needs only the system's own DLLs besides.
#   cmake -DLIBRARY=vexlo.dll -DOBJDUMP=objdump -DCOMPILER=c++ -DDESTINATION=dir
#         -P runtime_dlls.cmake
cmake_minimum_required(VERSION 3.16)

function(imports_of file out)
  execute_process(COMMAND ${OBJDUMP} -p ${file} RESULT_VARIABLE status OUTPUT_VARIABLE dump
                  ERROR_VARIABLE error)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot read the import table of ${file}: ${error}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" entries "${dump}")
  string(REGEX REPLACE "DLL Name: " "" names "${entries}")
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# The compiler knows its own runtime DLLs; for any other name, a DLL of the
# system, it answers the bare name.
function(runtime_dll name out)
  execute_process(COMMAND ${COMPILER} -print-file-name=${name} OUTPUT_VARIABLE path
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    get_filename_component(path "${path}" ABSOLUTE)
    set(${out} "${path}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

imports_of(${LIBRARY} pending)
set(seen "")
set(found "")
while(pending)
  list(POP_FRONT pending name)
  # Windows matches DLL names without regard to case.
  string(TOLOWER "${name}" key)
  if(key IN_LIST seen)
    continue()
  endif()
  list(APPEND seen "${key}")
  runtime_dll("${name}" path)
  if(path)
    list(APPEND found "${name}")
    # Copied by content: a link in the compiler's tree would not survive
    # an install.
    configure_file("${path}" "${DESTINATION}/${name}" COPYONLY)
    imports_of("${path}" imports)
    list(APPEND pending ${imports})
  endif()
endwhile()

# What an earlier build needed and this one does not must not be shipped.
file(GLOB present RELATIVE "${DESTINATION}" "${DESTINATION}/*")
foreach(name IN LISTS present)
  if(NOT name IN_LIST found)
    file(REMOVE "${DESTINATION}/${name}")
  endif()
endforeach()
