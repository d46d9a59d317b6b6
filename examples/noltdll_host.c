/* A host program of NoltDll: loads the library with dlopen and calibrates the one parameter of
 * a study folder made by examples/calibration_study/make_study.sh ("optimizer.param" and its
 * case, "compare.txt" the reference run, "sa.param" the parameter's box and the annealing's
 * settings, "reference_parameter.txt" the value the reference run was made with).
 *
 *   noltdll_host LIBRARY FOLDER [--annealing] [--verbose]
 *
 * By default the host searches the box itself: a golden-section search of the efficiency that
 * evaluate_model_optimizer_py returns for each value, which ends when the bracket is narrower
 * than 1e-4 of the box; the same study gives the same value on every run. With --annealing
 * the library's simulated annealing (compute_optimizer_py) searches the box with the settings
 * of "sa.param"; it seeds itself from the clock, so two runs end on values that differ within
 * its tolerance. The library's console lines go into FOLDER/noltdll_host.log (with --verbose
 * to the screen as well); the host prints a line when the search starts (on a terminal, the
 * evaluation under way redrawn in place), then the number of evaluations of the model, the
 * value it found, its efficiency and the reference value, then "done" with status 0; a
 * refusal of the library, or a study that cannot be read, ends it with the reason (the last
 * lines the library wrote) and status 1. -h or --help prints the usage with status 0; a wrong
 * argument prints it with status 2. */

#include <dlfcn.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_command_line.h"
#include "host_console_log.h"
#include "host_study_files.h"

typedef int32_t (*init_fn)(const char*, const char*, int32_t, int32_t, const int32_t*);
typedef double (*evaluate_fn)(const int32_t*, const int32_t*, const double*);
typedef int32_t (*associate_fn)(const int32_t*, const int32_t*, int32_t, const int32_t*, void*);
typedef int32_t (*compute_fn)(const int32_t*);

static const char usage[] =
    "usage: noltdll_host LIBRARY FOLDER [--annealing] [--verbose]\n"
    "  calibrates the study FOLDER made by make_study.sh through LIBRARY (libNoltDll.so):\n"
    "  a golden-section search of the parameter's box, or with --annealing the library's\n"
    "  simulated annealing; the library's lines go into FOLDER/noltdll_host.log, with\n"
    "  --verbose to the screen too\n";

static void* entry(void* library, const char* name) {
  void* f = dlsym(library, name);
  if (!f) {
    printf("missing entry point %s\n", name);
    exit(1);
  }
  return f;
}

static evaluate_fn evaluate_model_optimizer_py;
static const int32_t one = 1;
static int32_t evaluations = 0;
static HOST_LOG library_log;
static int on_terminal = 0;

/* The efficiency of one value of the parameter, the library's lines in the log. */
static double efficiency_of(double x) {
  ++evaluations;
  if (on_terminal) {
    printf("\revaluation %d: Parameter 1 = %.6g ", evaluations, x);
    fflush(stdout);
  }
  host_log_begin(&library_log);
  const double e = evaluate_model_optimizer_py(&one, &one, &x);
  host_log_end(&library_log);
  return e;
}

/* The options after the folder: --annealing and --verbose, each once. */
static int host_option(int argc, char** argv, int k) {
  (void)argc;
  if (k < 3) return 0;
  for (int j = 3; j < k; ++j) {
    if (strcmp(argv[j], argv[k]) == 0) return 0;
  }
  return strcmp(argv[k], "--annealing") == 0 || strcmp(argv[k], "--verbose") == 0;
}

static int has_option(int argc, char** argv, const char* option) {
  for (int k = 3; k < argc; ++k) {
    if (strcmp(argv[k], option) == 0) return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  const int status = check_host_command_line(argc, argv, usage, 3, 5, host_option);
  if (status >= 0) return status;
  const int annealing = has_option(argc, argv, "--annealing");
  const int verbose = has_option(argc, argv, "--verbose");
  const char* folder = argv[2];
  char path[4200];
  double reference = 0.0, low = 0.0, high = 0.0;
  snprintf(path, sizeof path, "%s/reference_parameter.txt", folder);
  if (read_reference_value(path, &reference) != 0) {
    printf("cannot read the reference value (a number above 0) from %s\n", path);
    return 1;
  }
  snprintf(path, sizeof path, "%s/sa.param", folder);
  if (read_group_value(path, "Lowest values", &low) != 0 ||
      read_group_value(path, "Highest values", &high) != 0 || !(low < high)) {
    printf("cannot read the box of Parameter 1 (Lowest values, Highest values) from %s\n", path);
    return 1;
  }

  void* library = open_host_library(argv[1]);
  if (!library) return 1;
  init_fn init_optimizer_py = (init_fn)entry(library, "init_optimizer_py");
  evaluate_model_optimizer_py = (evaluate_fn)entry(library, "evaluate_model_optimizer_py");
  associate_fn associate_ptr_py = (associate_fn)entry(library, "associate_ptr_py");
  compute_fn compute_optimizer_py = (compute_fn)entry(library, "compute_optimizer_py");

  snprintf(path, sizeof path, "%s/noltdll_host.log", folder);
  if (host_log_open(&library_log, path, verbose) != 0) return 1;
  on_terminal = isatty(STDOUT_FILENO) && !verbose;
  printf("calibrating Parameter 1 of %s in [%.6g, %.6g] by %s ...\n", folder, low, high,
         annealing ? "the library's simulated annealing" : "a golden-section search");
  fflush(stdout);
  host_log_begin(&library_log);
  const int32_t index =
      init_optimizer_py(folder, "optimizer.param", (int32_t)strlen(folder), 15, NULL);
  host_log_end(&library_log);
  if (index < 1) {
    printf("the library refused the study %s (%d):\n", folder, index);
    host_log_show_stop(&library_log);
    return 1;
  }
  /* The host's buffers: the vector each evaluation runs with, and the best efficiency. */
  double trial[1] = {0.0};
  double best_efficiency = -1.0;
  host_log_begin(&library_log);
  const int refused = associate_ptr_py(&index, &one, 1, &one, trial) != 0 ||
                      associate_ptr_py(&index, &one, 2, NULL, &best_efficiency) != 0;
  host_log_end(&library_log);
  if (refused) {
    printf("the library refused the host's buffers:\n");
    host_log_show_stop(&library_log);
    return 1;
  }

  double found = 0.0;
  if (annealing) {
    host_log_begin(&library_log);
    const int stopped = compute_optimizer_py(&index) != 0;
    host_log_end(&library_log);
    if (stopped) {
      printf("the annealing stopped:\n");
      host_log_show_stop(&library_log);
      return 1;
    }
    double reported = 0.0;
    snprintf(path, sizeof path, "%s/result.rpt", folder);
    if (read_best_run(path, &found, &reported, &evaluations) != 0) {
      printf("no best run in %s\n", path);
      return 1;
    }
    printf("annealing of Parameter 1 in [%.6g, %.6g], %d evaluations\n", low, high, evaluations);
  } else {
    /* Golden-section search for the largest efficiency. */
    const double ratio = (sqrt(5.0) - 1.0) / 2.0;
    double a = low, b = high;
    double c = b - ratio * (b - a), d = a + ratio * (b - a);
    double fc = efficiency_of(c), fd = efficiency_of(d);
    while (b - a > 1e-4 * (high - low)) {
      if (fc >= fd) {
        b = d;
        d = c;
        fd = fc;
        c = b - ratio * (b - a);
        fc = efficiency_of(c);
      } else {
        a = c;
        c = d;
        fc = fd;
        d = a + ratio * (b - a);
        fd = efficiency_of(d);
      }
    }
    found = fc >= fd ? c : d;
    best_efficiency = efficiency_of(found);
    if (on_terminal) printf("\n");
    printf("golden-section search of Parameter 1 in [%.6g, %.6g], %d evaluations\n", low, high,
           evaluations);
  }
  /* Four digits: the annealing's runs differ in the fifth. */
  double off = 100.0 * (found - reference) / reference;
  if (fabs(off) < 0.05) off = 0.0;
  printf("calibrated Parameter 1: %.4g\n", found);
  printf("efficiency (Nash-Sutcliffe): %.4f\n", best_efficiency);
  printf("reference value: %.6g (the calibrated value is %.1f %% from it)\n", reference, off);
  printf("(the library's lines: %s/noltdll_host.log)\n", folder);
  printf("done\n");
  return 0;
}
