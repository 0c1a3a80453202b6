// Export control for the vexlo shared library.
#ifndef TAVIK_CONFIG_HPP
#define TAVIK_CONFIG_HPP

// TAVIK_VEXLO_API marks the library's exported interface; everything else
// stays private to the module. TAVIK_VEXLO_BUILDING is set while the library
// itself is compiled; TAVIK_VEXLO_STATIC when its sources are linked straight
// into a program (the library's own white-box tests).
#if defined(TAVIK_VEXLO_STATIC)
#  define TAVIK_VEXLO_API
#elif defined(_WIN32)
#  if defined(TAVIK_VEXLO_BUILDING)
#    define TAVIK_VEXLO_API __declspec(dllexport)
#  else
#    define TAVIK_VEXLO_API __declspec(dllimport)
#  endif
#else
#  define TAVIK_VEXLO_API __attribute__((visibility("default")))
#endif

#endif
