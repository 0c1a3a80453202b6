// A plugin that the reload tests open and close: built twice, each time
// with another name for its one function and the same code, so that both
// builds take the same room and the second may be loaded where the first
// was.
#if defined(_WIN32)
#  define VEXLO_RELOADED_EXPORT __declspec(dllexport)
#else
#  define VEXLO_RELOADED_EXPORT __attribute__((visibility("default")))
#endif

extern "C" VEXLO_RELOADED_EXPORT __attribute__((noinline)) int VEXLO_RELOADED_FUNCTION(int value) {
  return value * 3 + 1;
}
