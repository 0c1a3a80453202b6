#!/bin/bash
# The consumer built by one compile line, as a user without a build system
# writes it, in a directory that holds main.cpp:
#   prefix=<install prefix> [CXX=compiler] [CXXFLAGS=flags] by_hand.sh <directory>
# CXX and CXXFLAGS stand for the compiler of the tested build (a standard
# library chosen by a flag must match); bash takes c++ as a function name.
set -eu
cd "$1"
c++() { ${CXX:-command c++} ${CXXFLAGS:-} "$@"; }
c++ main.cpp -I"$prefix/include" -L"$prefix/lib" -lvexlo -Wl,-rpath,"$prefix/lib" -o consumer
