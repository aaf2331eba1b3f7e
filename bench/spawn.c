// The benchmark's starter: runs a program COUNT times, one run after the
// other, and says on standard error how long the loop took, the page faults
// and exit status of a run, and the largest resident size of any run.
//
//     spawn COUNT FILE PROGRAM [ARG...]
//
// Each run writes its standard output to FILE, made afresh ("-": this
// process's own), its standard error goes to /dev/null. Built static, so that
// with COUNT 1 it is the least a program can do to start a tool and wait.
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int runOnce(posix_spawn_file_actions_t* actions, char** argv) {
  pid_t pid;
  if (posix_spawn(&pid, argv[0], actions, NULL, argv, environ) != 0) {
    perror(argv[0]);
    exit(2);
  }
  int status;
  if (waitpid(pid, &status, 0) != pid) {
    perror("waitpid");
    exit(2);
  }
  return status;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fputs("usage: spawn COUNT FILE PROGRAM [ARG...]\n", stderr);
    return 2;
  }
  const long count = atol(argv[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (strcmp(argv[2], "-") != 0)
    posix_spawn_file_actions_addopen(&actions, 1, argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  int status = 0;
  const double start = now();
  for (long n = 0; n < count; ++n) status = runOnce(&actions, argv + 3);
  const double elapsed = now() - start;
  struct rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  const double faults = (double)(usage.ru_minflt + usage.ru_majflt) / (double)count;
  fprintf(stderr, "{\"seconds\": %.6f, \"faults\": %.1f, \"status\": %d, \"maxrss_kb\": %ld}\n", elapsed,
          faults, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss);
  return 0;
}
