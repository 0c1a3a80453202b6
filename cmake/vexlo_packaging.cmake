# What `cpack` makes in a build directory of vexlo's own:
# - on Linux, two Debian packages: libvexlo<major> with the shared library
#   and the licence, which recommends libdw1, and libvexlo-dev with the
#   headers, the link to the library, the CMake package and vexlo.pc,
#   which depends on the first at the same version;
# - on Windows, one zip: bin/ (vexlo.dll and the compiler's runtime DLLs),
#   lib/ (the import library, the CMake package, vexlo.pc), include/ and
#   the licence, named for its architecture.
# The packages hold what the install holds; their paths are relative to
# the packaging prefix, /usr for Debian.
include_guard(GLOBAL)

set(CPACK_PACKAGE_NAME vexlo)
set(CPACK_PACKAGE_VENDOR "the vexlo developers")
set(CPACK_PACKAGE_CONTACT "the vexlo developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  else()
    set(CPACK_SYSTEM_NAME win32)
  endif()
  # The zip's top directory, vexlo-<version>-<architecture>/, is the prefix.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING IGNORE)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the vexlo developers")
  set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libvexlo${PROJECT_VERSION_MAJOR})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libvexlo-dev)
  # The runtime's dependencies (libc6, libstdc++6, libgcc-s1) from the
  # library itself, where dpkg-shlibdeps is there to read them.
  find_program(VEXLO_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(VEXLO_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  endif()
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
      "libvexlo${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
  # The trace opens libdw.so.1 when it is first asked for and names
  # functions and lines only where it is there; without it a frame is a
  # module and an offset. Nothing links it, so dpkg-shlibdeps does not
  # name it.
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS libdw1)
  # A static build has no runtime package: its library is the -dev one's.
  if(NOT VEXLO_SHARED)
    set(CPACK_COMPONENTS_ALL development)
    set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "")
  endif()
endif()

include(CPack)
cpack_add_component(runtime DISPLAY_NAME "vexlo shared library" REQUIRED)
cpack_add_component(development DISPLAY_NAME "vexlo headers and packages" DEPENDS runtime)
