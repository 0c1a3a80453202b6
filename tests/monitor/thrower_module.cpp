// Loaded at run time by the tests of the throw site: throws from a module of
// its own, through functions that the tests find by name.
#include <stdexcept>
#include <string>

#if defined(_WIN32)
#  define THROWER_API __declspec(dllexport)
#else
#  define THROWER_API __attribute__((visibility("default")))
#endif

extern "C" {

// Each level does something after its call, so that no call becomes a jump
// that would leave its frame out.
[[gnu::noinline]] THROWER_API int vexlo_thrower_parse(char const* text) {
  return std::stoi(text) + 1;
}

[[gnu::noinline]] THROWER_API int vexlo_thrower_two(char const* text) {
  return vexlo_thrower_parse(text) * 3;
}

[[gnu::noinline]] THROWER_API int vexlo_thrower_one(char const* text) {
  return vexlo_thrower_two(text) - 5;
}

[[gnu::noinline]] THROWER_API int vexlo_thrower_rethrow(char const* text) {
  try {
    return vexlo_thrower_one(text) + 7;
  } catch (...) {
    throw;
  }
}

// Throws `depth` calls further down.
[[gnu::noinline]] THROWER_API int vexlo_thrower_deep(int depth) {
  if (depth <= 0) throw std::runtime_error("deep enough");
  return vexlo_thrower_deep(depth - 1) + 1;
}

}  // extern "C"
