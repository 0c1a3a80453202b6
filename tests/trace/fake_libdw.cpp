// Found as libdw.so.1 by the trace tests without libdw: a library of that
// name with the first of its entry points and none of the others, as an
// older or a broken libdw may be.
extern "C" __attribute__((visibility("default"))) void* dwfl_begin(void const*) { return nullptr; }
