/* Preloaded into every process of a coverage run: it writes where a
 * process starts and where it reaches a normal exit, so that the tool
 * knows which processes ended without writing their coverage counts
 * (killed by a signal, ended by abort, or by _exit where exit_flush.c
 * is not linked). Each mark is one line
 * appended to a file per process in $VEXLO_MUTATE_MARKS. */
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void mark(const char* what) {
  const char* dir = getenv("VEXLO_MUTATE_MARKS");
  if (!dir) return;
  char path[PATH_MAX], line[PATH_MAX + 32], exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  exe[n > 0 ? n : 0] = '\0';
  snprintf(path, sizeof path, "%s/%ld", dir, (long)getpid());
  int length = snprintf(line, sizeof line, "%s %s\n", what, exe);
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  if (write(fd, line, (size_t)length) < 0) {
  }
  close(fd);
}

static void forked(void) { mark("start"); }

__attribute__((constructor)) static void started(void) {
  mark("start");
  pthread_atfork(NULL, NULL, forked);
}

/* Also called by exit_flush.c's _exit, once the counts are written. */
__attribute__((visibility("default"))) void vexlo_mutate_ended(void) { mark("end"); }

__attribute__((destructor)) static void ended(void) { vexlo_mutate_ended(); }
