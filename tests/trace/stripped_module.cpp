// A module that its build strips of its symbol table and debug information,
// to be described from a separate debug file, or from its dynamic symbols
// alone where there is none. VEXLO_STRIPPED_CALL names its one export.
#ifndef VEXLO_STRIPPED_CALL
#  error "VEXLO_STRIPPED_CALL names the module's exported function"
#endif

namespace {
// Named by the symbol table only, which the separate debug file keeps.
__attribute__((noinline)) int passes_on(int (*next)(int), int value) {
  int const result = next(value);
  asm volatile("");
  return result + 1;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int VEXLO_STRIPPED_CALL(int (*next)(int),
                                                                          int value) {
  int const result = passes_on(next, value);
  asm volatile("");
  return result + 1;
}
