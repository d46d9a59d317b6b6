/* A host program of NoltDll: loads the library with dlopen and calibrates the one parameter of
 * a study folder made by examples/calibration_study/make_study.sh ("optimizer.param" and its
 * case, "compare.txt" the reference run, "sa.param" the parameter's box and the annealing's
 * settings, "reference_parameter.txt" the value the reference run was made with).
 *
 *   noltdll_host LIBRARY FOLDER [--annealing]
 *
 * By default the host searches the box itself: a golden-section search of the efficiency that
 * evaluate_model_optimizer_py returns for each value, which ends when the bracket is narrower
 * than 1e-4 of the box; the same study gives the same value on every run. With --annealing
 * the library's simulated annealing (compute_optimizer_py) searches the box with the settings
 * of "sa.param"; it seeds itself from the clock, so two runs end on values that differ within
 * its tolerance. Either way the host prints the value it found, its efficiency and the
 * reference value, then "done" with status 0; a refusal of the library, or a study that
 * cannot be read, ends it with the reason and status 1. -h or --help prints the usage with
 * status 0; a wrong argument prints it with status 2. */

#include <dlfcn.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_command_line.h"
#include "host_study_files.h"

typedef int32_t (*init_fn)(const char*, const char*, int32_t, int32_t, const int32_t*);
typedef double (*evaluate_fn)(const int32_t*, const int32_t*, const double*);
typedef int32_t (*associate_fn)(const int32_t*, const int32_t*, int32_t, const int32_t*, void*);
typedef int32_t (*compute_fn)(const int32_t*);

static const char usage[] =
    "usage: noltdll_host LIBRARY FOLDER [--annealing]\n"
    "  calibrates the study FOLDER made by make_study.sh through LIBRARY (libNoltDll.so):\n"
    "  a golden-section search of the parameter's box, or with --annealing the library's\n"
    "  simulated annealing\n";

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

/* The efficiency of one value of the parameter. */
static double efficiency_of(double x) {
  ++evaluations;
  return evaluate_model_optimizer_py(&one, &one, &x);
}

/* The one option: --annealing as the third argument. */
static int annealing_option(int argc, char** argv, int k) {
  (void)argc;
  return k == 3 && strcmp(argv[k], "--annealing") == 0;
}

int main(int argc, char** argv) {
  const int status = check_host_command_line(argc, argv, usage, 3, 4, annealing_option);
  if (status >= 0) return status;
  const int annealing = argc == 4;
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

  const int32_t index =
      init_optimizer_py(folder, "optimizer.param", (int32_t)strlen(folder), 15, NULL);
  if (index < 1) {
    printf("the library refused the study %s (%d)\n", folder, index);
    return 1;
  }
  /* The host's buffers: the vector each evaluation runs with, and the best efficiency. */
  double trial[1] = {0.0};
  double best_efficiency = -1.0;
  if (associate_ptr_py(&index, &one, 1, &one, trial) != 0 ||
      associate_ptr_py(&index, &one, 2, NULL, &best_efficiency) != 0) {
    printf("the library refused the host's buffers\n");
    return 1;
  }

  double found = 0.0;
  if (annealing) {
    if (compute_optimizer_py(&index) != 0) {
      printf("the annealing stopped\n");
      return 1;
    }
    double reported = 0.0;
    snprintf(path, sizeof path, "%s/result.rpt", folder);
    if (read_best_run(path, &found, &reported) != 0) {
      printf("no best run in %s\n", path);
      return 1;
    }
    printf("annealing of Parameter 1 in [%.6g, %.6g]\n", low, high);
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
    printf("golden-section search of Parameter 1 in [%.6g, %.6g], %d evaluations\n", low, high,
           evaluations);
  }
  /* Four digits: the annealing's runs differ in the fifth. */
  double off = 100.0 * (found - reference) / reference;
  if (fabs(off) < 0.05) off = 0.0;
  printf("calibrated Parameter 1: %.4g\n", found);
  printf("efficiency (Nash-Sutcliffe): %.4f\n", best_efficiency);
  printf("reference value: %.6g (the calibrated value is %.1f %% from it)\n", reference, off);
  printf("done\n");
  return 0;
}
