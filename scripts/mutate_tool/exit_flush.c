/* Linked into every program and library of the coverage build, with
 * -Wl,--wrap=_exit,--wrap=_Exit: a process that ends that way (a forked
 * child in a test, a signal handler) writes its coverage counts first,
 * every library's included, which those calls alone skip, and its end is
 * marked as a normal one (see exit_marks.c, when preloaded). */
#include <dlfcn.h>

void __gcov_dump(void);
void __real__exit(int status) __attribute__((noreturn));
void __real__Exit(int status) __attribute__((noreturn));

static void flush(void) {
  __gcov_dump();
  void (*ended)(void) = (void (*)(void))dlsym(RTLD_DEFAULT, "vexlo_mutate_ended");
  if (ended) ended();
}

void __wrap__exit(int status) {
  flush();
  __real__exit(status);
}

void __wrap__Exit(int status) {
  flush();
  __real__Exit(status);
}
