// A plugin that the reload tests open and close: built twice, each time
// with other names for its functions and the same code, so that both
// builds take the same room and the second may be loaded where the first
// was.
#if defined(_WIN32)
#  define VEXLO_RELOADED_EXPORT __declspec(dllexport)
#else
#  define VEXLO_RELOADED_EXPORT __attribute__((visibility("default")))
#endif

#define VEXLO_RELOADED_JOIN(a, b) a##b
#define VEXLO_RELOADED_NAME(a, b) VEXLO_RELOADED_JOIN(a, b)

extern "C" VEXLO_RELOADED_EXPORT __attribute__((noinline)) int VEXLO_RELOADED_FUNCTION(int value) {
  return value * 3 + 1;
}

namespace {

void const* seen_return_address;

__attribute__((noinline)) void note_return_address() {
  seen_return_address = __builtin_return_address(0);
  asm volatile("");
}

// Named after the build, and inlined: the frame of its call is a level of
// its own, named by this build's debug information.
__attribute__((always_inline)) inline void VEXLO_RELOADED_NAME(VEXLO_RELOADED_FUNCTION,
                                                               _inlined)() {
  note_return_address();
  asm volatile("");
}

}  // namespace

// The return address of a call made from the inlined function.
extern "C" VEXLO_RELOADED_EXPORT __attribute__((noinline)) void const*
vexlo_reloaded_inlined_call() {
  VEXLO_RELOADED_NAME(VEXLO_RELOADED_FUNCTION, _inlined)();
  asm volatile("");
  return seen_return_address;
}
