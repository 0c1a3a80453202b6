# find_package(vexlo) gives the imported target tavik::vexlo.
include(${CMAKE_CURRENT_LIST_DIR}/vexlo-targets.cmake)
