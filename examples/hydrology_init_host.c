/* A host program of NoltHydrology that initialises a model folder: loads the library with
 * dlopen, names the simulation FOLDER/NAME through set_directory_filename and has
 * init_hydrological_model initialise it. Given NEXT, a parameter file of the folder, it then
 * puts NEXT in the place of "Main_model.param" and initialises the model once more (a
 * preprocessing run, then a simulation run on what it wrote); afterwards both files are back
 * as they were, so that the folder can be initialised again. The outputs (the basin's log
 * among them) go into FOLDER, not into the working folder.
 *
 *   hydrology_init_host LIBRARY FOLDER NAME [NEXT] [--verbose]
 *
 * The library's console lines go into FOLDER/hydrology_init_host.log (with --verbose to the
 * screen as well); the host prints a line per initialisation, then a summary of the
 * sub-basins the folder holds: the area of each, its rain over the window (the mean rain of
 * its "_lumped_rain.dat", mm/h, over its area) and its runoff (the rain routed to its outlet,
 * "_net_trans_rain.dat", m3/s), both in m3. It prints "done" and exits with status 0 when every
 * initialisation ran to its end; an entry that returns -1 (a stop of the library) ends the
 * host with status 1 after the last lines the library wrote. -h or --help prints the usage
 * with status 0; a wrong argument prints it with status 2. */

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "host_command_line.h"
#include "host_console_log.h"

typedef int32_t (*names_fn)(const char*, const char*, const char*, const char*, int32_t, int32_t,
                            int32_t, int32_t);
typedef int32_t (*init_fn)(void);

/* The whole content of a file (its size in *size), or NULL. */
static char* read_whole(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  if (!file) return NULL;
  char* data = NULL;
  size_t used = 0, room = 0;
  for (;;) {
    if (used == room) {
      room = room ? 2 * room : 65536;
      char* more = realloc(data, room);
      if (!more) {
        free(data);
        fclose(file);
        return NULL;
      }
      data = more;
    }
    const size_t n = fread(data + used, 1, room - used, file);
    used += n;
    if (n == 0) break;
  }
  const int failed = ferror(file);
  fclose(file);
  if (failed) {
    free(data);
    return NULL;
  }
  *size = used;
  return data;
}

/* Writes the file whole through a temporary file renamed over it; 0 on success. */
static int write_whole(const char* path, const char* data, size_t size) {
  char temporary[4200];
  snprintf(temporary, sizeof temporary, "%s.tmp", path);
  FILE* file = fopen(temporary, "wb");
  if (!file) return -1;
  const int written = fwrite(data, 1, size, file) == size;
  if (fclose(file) != 0 || !written || rename(temporary, path) != 0) {
    remove(temporary);
    return -1;
  }
  return 0;
}

/* The records of a sub-basin's lumped stream file (`header` bytes, then per step the date and
 * the value in 15 bytes): their count, the sum of their values and the seconds between the
 * first two; -1 when the file cannot be read. */
static int read_lumped_series(const char* path, size_t header, double* sum, double* step) {
  size_t size = 0;
  unsigned char* data = (unsigned char*)read_whole(path, &size);
  if (!data) return -1;
  int count = 0;
  double first = 0.0;
  *sum = 0.0;
  *step = 0.0;
  for (size_t at = header; at + 15 <= size; at += 15, ++count) {
    struct tm date;
    memset(&date, 0, sizeof date);
    date.tm_mday = data[at];
    date.tm_mon = data[at + 1] - 1;
    date.tm_year = (int)(data[at + 2] | (data[at + 3] << 8)) - 1900;
    date.tm_hour = data[at + 4];
    date.tm_min = data[at + 5];
    date.tm_sec = data[at + 6];
    const double seconds = (double)timegm(&date);
    if (count == 0) first = seconds;
    if (count == 1) *step = seconds - first;
    double value = 0.0;
    memcpy(&value, data + at + 7, 8);
    *sum += value;
  }
  free(data);
  return count;
}

/* The "Area" of a sub-basin's characteristics file (km2); -1 when it holds none. */
static double read_area(const char* path) {
  FILE* file = fopen(path, "r");
  if (!file) return -1.0;
  char line[1024];
  double area = -1.0;
  while (area < 0.0 && fgets(line, sizeof line, file)) {
    if (strncmp(line, "Area", 4) == 0) area = strtod(line + 4, NULL);
  }
  fclose(file);
  return area;
}

/* The summary of the sub-basins FOLDER/Subbasin_1, 2, ... that hold their lumped inputs. */
static void print_summary(const char* folder) {
  double total_area = 0.0, total_rain = 0.0, total_runoff = 0.0;
  int steps = 0;
  double step = 0.0;
  int k = 1;
  for (;; ++k) {
    char base[4200], path[4300];
    snprintf(base, sizeof base, "%s/Subbasin_%d/simul", folder, k);
    double rain = 0.0, runoff = 0.0, rain_step = 0.0, runoff_step = 0.0;
    snprintf(path, sizeof path, "%s_lumped_rain.dat", base);
    const int n = read_lumped_series(path, 8, &rain, &rain_step);
    snprintf(path, sizeof path, "%s_net_trans_rain.dat", base);
    const int m = read_lumped_series(path, 0, &runoff, &runoff_step);
    snprintf(path, sizeof path, "%s_subbasin.avrg_caractSubBasin", base);
    const double area = read_area(path);
    if (n < 0 || m < 0 || area < 0.0) break;
    if (k == 1) {
      printf("sub-basin     area (km2)     rain (m3)   runoff (m3)\n");
      steps = n;
      step = rain_step;
    }
    /* mm/h over each step of `rain_step` s, on the area; m3/s over each step. */
    const double rain_volume = rain * rain_step / 3600.0 * 1e-3 * area * 1e6;
    const double runoff_volume = runoff * runoff_step;
    printf("Subbasin_%-4d %10.3f %13.1f %13.1f\n", k, area, rain_volume, runoff_volume);
    total_area += area;
    total_rain += rain_volume;
    total_runoff += runoff_volume;
  }
  if (k == 1) {
    printf("no sub-basin with its lumped inputs in %s\n", folder);
    return;
  }
  printf("%-13s %10.3f %13.1f %13.1f\n", "all", total_area, total_rain, total_runoff);
  printf("%d sub-basins, %d steps of %.0f s; runoff %.1f %% of the rain\n", k - 1, steps, step,
         total_rain > 0.0 ? 100.0 * total_runoff / total_rain : 0.0);
}

/* Leaves --verbose out of the arguments; true when it was there. */
static int take_verbose(int* argc, char** argv) {
  int verbose = 0, kept = 1;
  for (int k = 1; k < *argc; ++k) {
    if (strcmp(argv[k], "--verbose") == 0) {
      verbose = 1;
    } else {
      argv[kept++] = argv[k];
    }
  }
  *argc = kept;
  return verbose;
}

static const char usage[] =
    "usage: hydrology_init_host LIBRARY FOLDER NAME [NEXT] [--verbose]\n"
    "  initialises the hydrological model FOLDER/NAME through LIBRARY (libNoltHydrology.so);\n"
    "  given NEXT, puts FOLDER/NEXT in the place of Main_model.param and initialises again;\n"
    "  the library's lines go into FOLDER/hydrology_init_host.log, with --verbose to the\n"
    "  screen too\n";

/* One initialisation, its lines in the log; 0 when it ran to its end. */
static int initialise(HOST_LOG* log, init_fn init_hydrological_model, const char* folder,
                      const char* file) {
  printf("initialising %s from %s ...\n", folder, file);
  fflush(stdout);
  host_log_begin(log);
  const int status = init_hydrological_model();
  host_log_end(log);
  if (status != 0) {
    printf("the initialisation from %s stopped:\n", file);
    host_log_show_stop(log);
  }
  return status;
}

int main(int argc, char** argv) {
  const int verbose = take_verbose(&argc, argv);
  const int status = check_host_command_line(argc, argv, usage, 4, 5, NULL);
  if (status >= 0) return status;
  void* library = open_host_library(argv[1]);
  if (!library) return 1;
  names_fn set_directory_filename = (names_fn)dlsym(library, "set_directory_filename");
  init_fn init_hydrological_model = (init_fn)dlsym(library, "init_hydrological_model");
  if (!set_directory_filename || !init_hydrological_model) {
    printf("missing entry points\n");
    return 1;
  }
  const char* folder = argv[2];
  const char* name = argv[3];
  char log_path[4200];
  snprintf(log_path, sizeof log_path, "%s/hydrology_init_host.log", folder);
  HOST_LOG log;
  if (host_log_open(&log, log_path, verbose) != 0) return 1;
  host_log_begin(&log);
  const int named = set_directory_filename(folder, name, folder, "", (int32_t)strlen(folder),
                                           (int32_t)strlen(name), (int32_t)strlen(folder), 0);
  host_log_end(&log);
  if (named != 0) {
    printf("the library refused the folder %s:\n", folder);
    host_log_show_stop(&log);
    return 1;
  }
  if (initialise(&log, init_hydrological_model, folder, "Main_model.param") != 0) return 1;
  if (argc == 5) {
    char next[4096], main_file[4096];
    snprintf(next, sizeof next, "%s/%s", folder, argv[4]);
    snprintf(main_file, sizeof main_file, "%s/Main_model.param", folder);
    size_t size = 0;
    char* first = read_whole(main_file, &size);
    if (!first) {
      printf("cannot read %s\n", main_file);
      return 1;
    }
    if (rename(next, main_file) != 0) {
      printf("cannot put %s in the place of %s\n", next, main_file);
      free(first);
      return 1;
    }
    const int status = initialise(&log, init_hydrological_model, folder, argv[4]);
    /* Both parameter files back in their places, whatever the initialisation gave. */
    const int restored = rename(main_file, next) == 0 && write_whole(main_file, first, size) == 0;
    free(first);
    if (!restored) {
      printf("cannot put %s and %s back\n", next, main_file);
      return 1;
    }
    if (status != 0) return 1;
  }
  print_summary(folder);
  printf("(the library's lines: %s)\n", log_path);
  printf("done\n");
  return 0;
}
