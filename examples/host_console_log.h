/* The library's console lines of a C host, kept in a log file of the study folder.
 *
 * A library writes its lines to the process's standard output. Around each call of the
 * library, host_log_begin points that output at the log file (with --verbose, at a copier
 * process that writes each byte to the log and to the screen), and host_log_end puts the
 * screen back; the host's own lines go to the screen between calls.
 *
 * host_log_open: creates or empties the log file; 0, or -1 after a line that says why.
 * host_log_begin / host_log_end: around one call of the library; host_log_begin gives 0, or -1
 * when the output cannot be moved (the call then writes to the screen).
 * host_log_show_stop: after a call that failed, the last lines that call wrote (progress bars
 * left out), on the screen, and where the others are: a stop's message always reaches the
 * screen. With --verbose they are there already, and only the log's name is told. */
#ifndef NOLT_HOST_CONSOLE_LOG_H
#define NOLT_HOST_CONSOLE_LOG_H

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

typedef struct {
  char path[4200];
  int verbose;
  int file;      /* the log, opened for appending */
  int screen;    /* the screen's output while a call runs, else -1 */
  int copier_in; /* with --verbose: the pipe to the copier, else -1 */
  pid_t copier;
  off_t start; /* the log's size when the call began */
} HOST_LOG;

static int host_log_open(HOST_LOG* log, const char* path, int verbose) {
  snprintf(log->path, sizeof log->path, "%s", path);
  log->verbose = verbose;
  log->screen = -1;
  log->copier_in = -1;
  log->copier = -1;
  log->start = 0;
  log->file = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (log->file < 0) {
    printf("cannot write the log %s\n", path);
    return -1;
  }
  return 0;
}

/* The copier: every byte of the pipe to the log and to the screen, until the pipe closes. */
static void host_log_copy(int from, int log_file, int screen) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (int target = 0; target < 2; ++target) {
      const int fd = target == 0 ? log_file : screen;
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = write(fd, buffer + done, (size_t)(n - done));
        if (w <= 0) break;
        done += w;
      }
    }
  }
}

static int host_log_begin(HOST_LOG* log) {
  fflush(stdout);
  log->start = lseek(log->file, 0, SEEK_END);
  log->screen = dup(STDOUT_FILENO);
  if (log->screen < 0) return -1;
  int target = log->file;
  if (log->verbose) {
    int ends[2];
    if (pipe(ends) != 0) return -1;
    log->copier = fork();
    if (log->copier == 0) {
      close(ends[1]);
      host_log_copy(ends[0], log->file, log->screen);
      _exit(0);
    }
    close(ends[0]);
    if (log->copier < 0) {
      close(ends[1]);
      return -1;
    }
    log->copier_in = ends[1];
    target = ends[1];
  }
  return dup2(target, STDOUT_FILENO) < 0 ? -1 : 0;
}

static void host_log_end(HOST_LOG* log) {
  fflush(stdout);
  if (log->screen >= 0) {
    dup2(log->screen, STDOUT_FILENO);
    close(log->screen);
    log->screen = -1;
  }
  if (log->copier_in >= 0) {
    close(log->copier_in);
    log->copier_in = -1;
    waitpid(log->copier, NULL, 0);
    log->copier = -1;
  }
}

static void host_log_show_stop(const HOST_LOG* log) {
  enum { shown = 12 };
  if (!log->verbose) {
    FILE* file = fopen(log->path, "r");
    char lines[shown][1024];
    int count = 0;
    if (file && fseeko(file, log->start, SEEK_SET) == 0) {
      char line[1024];
      while (fgets(line, sizeof line, file)) {
        line[strcspn(line, "\r\n")] = '\0';
        if (line[0] == '|' || line[strspn(line, " ")] == '\0') continue;
        snprintf(lines[count % shown], sizeof lines[0], "%s", line);
        ++count;
      }
    }
    if (file) fclose(file);
    for (int k = count > shown ? count - shown : 0; k < count; ++k)
      printf("%s\n", lines[k % shown]);
  }
  printf("(every line of the library: %s)\n", log->path);
}

#endif
