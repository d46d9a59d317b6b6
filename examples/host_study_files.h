/* The small files of a calibration study that the NoltDll host reads itself.
 *
 * read_reference_value: the first number of the file (the value the study's reference run was
 * made with); 0 when it reads and is finite and above 0, which the host's comparison divides by.
 *
 * read_group_value: the value of "Parameter 1" in the group `group` (a line " group :") of a
 * parameter file; 0 when it is found.
 *
 * read_best_run: the best parameter and efficiency of the annealing's report, from its
 * "Best run :" line (the last one), and its number of runs (the largest run ID of its table's
 * rows "|  ID| ..."); 0 when a best run is found.
 *
 * Each gives -1 when the file cannot be opened, or holds no such value. */
#ifndef NOLT_HOST_STUDY_FILES_H
#define NOLT_HOST_STUDY_FILES_H

#include <math.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>

static int read_reference_value(const char* path, double* reference) {
  FILE* file = fopen(path, "r");
  if (!file) return -1;
  const int read = fscanf(file, "%lf", reference) == 1;
  fclose(file);
  return read && isfinite(*reference) && *reference > 0.0 ? 0 : -1;
}

static int read_group_value(const char* path, const char* group, double* value) {
  FILE* file = fopen(path, "r");
  if (!file) return -1;
  char line[1024];
  int inside = 0, found = -1;
  while (found != 0 && fgets(line, sizeof line, file)) {
    line[strcspn(line, "\r\n")] = '\0';
    if (line[0] == ' ' && strchr(line, ':')) {
      inside = strncmp(line + 1, group, strlen(group)) == 0;
    } else if (inside && strncmp(line, "Parameter 1\t", 12) == 0) {
      char* end = NULL;
      *value = strtod(line + 12, &end);
      if (end != line + 12) found = 0;
    }
  }
  fclose(file);
  return found;
}

static int read_best_run(const char* path, double* parameter, double* efficiency, int* runs) {
  FILE* file = fopen(path, "r");
  if (!file) return -1;
  char line[4096];
  int found = -1;
  *runs = 0;
  while (fgets(line, sizeof line, file)) {
    int id = 0;
    char bar = 0;
    if (line[0] == '|' && sscanf(line + 1, "%d%c", &id, &bar) == 2 && bar == '|' && id > *runs) {
      *runs = id;
    }
    if (strncmp(line, "Best run :", 10) == 0 &&
        sscanf(line + 10, "%lf %lf", parameter, efficiency) == 2) {
      found = 0;
    }
  }
  fclose(file);
  return found;
}

#endif
