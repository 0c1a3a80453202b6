# find_package(vexlo) gives the imported target tavik::vexlo.
include(${CMAKE_CURRENT_LIST_DIR}/vexlo-targets.cmake)

# vexlo has no components: a required one cannot be found.
foreach(vexlo_component IN LISTS vexlo_FIND_COMPONENTS)
  if(vexlo_FIND_REQUIRED_${vexlo_component})
    set(vexlo_FOUND FALSE)
    set(vexlo_NOT_FOUND_MESSAGE "vexlo has no component ${vexlo_component}")
  endif()
endforeach()
