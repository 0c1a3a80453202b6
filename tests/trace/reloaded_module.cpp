// A plugin that the reload test opens and closes: built twice, each time
// with another name for its one function and the same code, so that both
// builds take the same room and the second may be loaded where the first
// was.
extern "C" __attribute__((visibility("default"), noinline)) int VEXLO_RELOADED_FUNCTION(int value) {
  return value * 3 + 1;
}
