/*
 * A slow disk for benchmarks, loaded into the program with LD_PRELOAD: every
 * fsync and fdatasync of a file under the folder QUORVEL_SLOW_DISK_UNDER
 * names waits QUORVEL_SLOW_DISK_MS milliseconds before it goes to the disk,
 * as a busy or failing drive keeps a writer waiting. Other files, and every
 * file when the variables are unset, sync as usual.
 */
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* Waits the configured time when `fd` is a file under the slow folder. */
static void wait_if_slow(int fd) {
  const char* under = getenv("QUORVEL_SLOW_DISK_UNDER");
  const char* delay = getenv("QUORVEL_SLOW_DISK_MS");
  if (under == NULL || *under == '\0' || delay == NULL) return;
  char link[64];
  char path[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length < 0) return;
  path[length] = '\0';
  if (strncmp(path, under, strlen(under)) != 0) return;
  const long ms = strtol(delay, NULL, 10);
  struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

int fsync(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  wait_if_slow(fd);
  return real(fd);
}

int fdatasync(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  wait_if_slow(fd);
  return real(fd);
}
