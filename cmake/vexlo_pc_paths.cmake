# The paths of vexlo.pc. The prefix is found from where the file lies
# (${pcfiledir}), so that an install with --prefix, or a prefix moved
# afterwards, still gives the right paths.
#   vexlo_pc_paths(<prefix> <libdir> <includedir>) sets vexlo_pc_prefix,
#   vexlo_pc_libdir and vexlo_pc_includedir in the caller's scope.
# The libdir and includedir are the install's, relative to the prefix or
# absolute. A relative libdir that leaves the prefix is an error.
include_guard(GLOBAL)

function(vexlo_pc_paths prefix libdir includedir)
  if(IS_ABSOLUTE "${libdir}")
    # The file's place says nothing of the prefix then: the configured one.
    set(pc_prefix "${prefix}")
    set(pc_libdir "${libdir}")
  else()
    # One step up for pkgconfig/, one for each directory of the libdir once
    # "." and "name/.." are taken out.
    string(REPLACE "/" ";" components "${libdir}")
    set(depth 0)
    foreach(component IN LISTS components)
      if(component STREQUAL "..")
        if(depth EQUAL 0)
          message(FATAL_ERROR "vexlo: CMAKE_INSTALL_LIBDIR (${libdir}) leaves the prefix")
        endif()
        math(EXPR depth "${depth} - 1")
      elseif(NOT component STREQUAL "" AND NOT component STREQUAL ".")
        math(EXPR depth "${depth} + 1")
      endif()
    endforeach()
    set(pc_prefix "\${pcfiledir}/..")
    while(depth GREATER 0)
      string(APPEND pc_prefix "/..")
      math(EXPR depth "${depth} - 1")
    endwhile()
    set(pc_libdir "\${prefix}/${libdir}")
  endif()
  if(IS_ABSOLUTE "${includedir}")
    set(pc_includedir "${includedir}")
  else()
    set(pc_includedir "\${prefix}/${includedir}")
  endif()
  set(vexlo_pc_prefix "${pc_prefix}" PARENT_SCOPE)
  set(vexlo_pc_libdir "${pc_libdir}" PARENT_SCOPE)
  set(vexlo_pc_includedir "${pc_includedir}" PARENT_SCOPE)
endfunction()
