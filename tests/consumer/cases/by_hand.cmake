# Installed into a prefix that then moves, built by the README's one
# compile line (../by_hand.sh).
# cmake <the arguments that ../common.cmake names> -P by_hand.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../common.cmake)

set(prefix ${WORK}/prefix)
install_moved(${prefix})
file(COPY ${PROJECT}/main.cpp DESTINATION ${WORK}/hand)
step(${CMAKE_COMMAND} -E env prefix=${prefix} CXX=${CXX} "CXXFLAGS=-std=c++11 ${CXXFLAGS}"
     ${CMAKE_CURRENT_LIST_DIR}/../by_hand.sh ${WORK}/hand)
run_consumer(${WORK}/hand/consumer)
