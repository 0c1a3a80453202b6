# Installed into a prefix that then moves, found by Meson through
# pkg-config.
# cmake <the arguments that ../common.cmake names> -P meson.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../common.cmake)

set(prefix ${WORK}/prefix)
install_moved(${prefix})
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
set(ENV{CXX} ${CXX})
# Meson takes the compiler's flags from CXXFLAGS and the linker's from LDFLAGS.
set(ENV{CXXFLAGS} "${CXXFLAGS}")
set(ENV{LDFLAGS} "${CXXFLAGS}")
step(${MESON} setup ${WORK}/build ${PROJECT})
step(${MESON} compile -C ${WORK}/build)
run_consumer(${WORK}/build/consumer)
