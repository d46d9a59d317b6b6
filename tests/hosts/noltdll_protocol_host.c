/* A test host of NoltDll's export protocol (the calibration example is examples/noltdll_host):
 * loads the library with dlopen and goes through its exports on a prepared study folder (an
 * "optimizer.param" whose one case is a basin model, "compare.txt" holding the basin's own
 * run, and "reference_parameter.txt" the basin's own value of the calibrated parameter),
 * refusals included, the way a calibration script does:
 *
 *   - the optimiser table's index protocol (null appends, a position past count + 1 is refused
 *     with minus the count, an existing position is replaced);
 *   - its own parameter buffer mapped into the optimiser, which sees every evaluated vector;
 *   - the objective at the basin's own parameter (1), and at another one the Nash-Sutcliffe
 *     efficiency computed here from the model's result slice read in place;
 *   - a run callback counting the evaluations, an outputs callback that supplies the reference;
 *   - the activated internal variables, the test exports and a whole run of the basin folder.
 *
 *   noltdll_protocol_host LIBRARY FOLDER [ANNEALING_FOLDER]
 *
 * Prints "done" and exits with 0 when every check holds, else names the failed check and
 * exits with 1. -h or --help prints the usage with status 0; a wrong argument prints it with
 * status 2. */

#include <dlfcn.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "host_command_line.h"

typedef int32_t (*init_fn)(const char*, const char*, int32_t, int32_t, const int32_t*);
typedef double (*evaluate_fn)(const int32_t*, const int32_t*, const double*);
typedef int32_t (*associate_fn)(const int32_t*, const int32_t*, int32_t, const int32_t*, void*);
typedef void* (*cptr_fn)(const int32_t*, const int32_t*, int32_t, int32_t*);
typedef int32_t (*callback_fn)(const int32_t*, const int32_t*, int32_t, const int32_t*, void*);
typedef int32_t (*count_iv_fn)(const int32_t*, const int32_t*, int32_t*);
typedef int32_t (*all_iv_fn)(const int32_t*, const int32_t*, const int32_t*, const int32_t*,
                             int32_t*, double*, const int32_t*);
typedef int32_t (*run_fn)(const char*, int32_t);
typedef int32_t (*changeval_fn)(const int32_t*, const int32_t*, const int32_t*);
typedef float (*changevaldbl_fn)(const int32_t*, const int32_t*, const double*);
typedef int32_t (*create_array_fn)(float**);
typedef int32_t (*int_fn)(int32_t);
typedef int32_t (*compute_fn)(const int32_t*);

static int failures = 0;

static void check(int ok, const char* what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    failures++;
  }
}

static void* entry(void* library, const char* name) {
  void* f = dlsym(library, name);
  if (!f) {
    printf("missing entry point %s\n", name);
    exit(1);
  }
  return f;
}

/* The reference series (column 2 of "compare.txt"). */
static double reference[100000];
static int32_t steps = 0;

static int32_t run_calls = 0;
static int32_t last_argument = -1;
static void on_run(int32_t argument) {
  run_calls++;
  last_argument = argument;
}
/* The model outputs: column 1 holds the times, column 2 takes the reference. */
static void supply_reference(double* outputs) {
  for (int32_t t = 0; t < steps; t++) outputs[steps + t] = reference[t];
}

/* The efficiency over the steps whose reference is not 0. */
static double efficiency(const double* r, const double* s, int32_t n) {
  double mean = 0.0, num = 0.0, den = 0.0;
  int32_t m = 0;
  for (int32_t t = 0; t < n; t++) {
    if (r[t] != 0.0) {
      mean += r[t];
      m++;
    }
  }
  mean /= m;
  for (int32_t t = 0; t < n; t++) {
    if (r[t] == 0.0) continue;
    num += (r[t] - s[t]) * (r[t] - s[t]);
    den += (r[t] - mean) * (r[t] - mean);
  }
  return 1.0 - num / den;
}

static int close_to(double a, double b, double tolerance) {
  return fabs(a - b) <= tolerance + tolerance * fabs(b);
}

static const char usage[] =
    "usage: noltdll_protocol_host LIBRARY FOLDER [ANNEALING_FOLDER]\n"
    "  checks the export protocol of LIBRARY (libNoltDll.so) on the prepared study FOLDER\n";

int main(int argc, char** argv) {
  const int status = check_host_command_line(argc, argv, usage, 3, 4, NULL);
  if (status >= 0) return status;
  void* library = open_host_library(argv[1]);
  if (!library) return 1;
  init_fn init_optimizer_py = (init_fn)entry(library, "init_optimizer_py");
  evaluate_fn evaluate_model_optimizer_py = (evaluate_fn)entry(library, "evaluate_model_optimizer_py");
  associate_fn associate_ptr_py = (associate_fn)entry(library, "associate_ptr_py");
  cptr_fn get_cptr_py = (cptr_fn)entry(library, "get_cptr_py");
  callback_fn associate_callback_fct = (callback_fn)entry(library, "associate_callback_fct");
  count_iv_fn get_nb_activated_iv_py = (count_iv_fn)entry(library, "get_nb_activated_iv_py");
  all_iv_fn get_all_activated_iv_py = (all_iv_fn)entry(library, "get_all_activated_iv_py");
  run_fn compute_dist_hydro_model_py = (run_fn)entry(library, "compute_dist_hydro_model_py");
  changeval_fn changeval = (changeval_fn)entry(library, "changeval");
  changevaldbl_fn changevaldbl = (changevaldbl_fn)entry(library, "changevaldbl");
  create_array_fn create_noltarray = (create_array_fn)entry(library, "create_noltarray");
  int_fn print_noltarray = (int_fn)entry(library, "print_noltarray");
  int_fn createobj = (int_fn)entry(library, "createobj");
  int_fn printobj = (int_fn)entry(library, "printobj");
  void (*test_update_hydro)(void) = (void (*)(void))entry(library, "test_update_hydro");
  compute_fn compute_optimizer_py = (compute_fn)entry(library, "compute_optimizer_py");

  const char* folder = argv[2];
  char path[4096];
  snprintf(path, sizeof path, "%s/compare.txt", folder);
  FILE* file = fopen(path, "r");
  int32_t columns = 0;
  if (!file || fscanf(file, "%d %d", &steps, &columns) != 2 || steps < 1 || steps > 100000) {
    printf("cannot read %s\n", path);
    return 1;
  }
  for (int32_t t = 0; t < steps; t++) {
    double time;
    if (fscanf(file, "%lf %lf", &time, &reference[t]) != 2) return 1;
  }
  fclose(file);
  snprintf(path, sizeof path, "%s/reference_parameter.txt", folder);
  double own = 0.0;
  file = fopen(path, "r");
  if (!file || fscanf(file, "%lf", &own) != 1) return 1;
  fclose(file);

  /* The index protocol, with a text followed by characters it does not count. */
  char directory[4200];
  const int32_t length = (int32_t)strlen(folder);
  memcpy(directory, folder, (size_t)length);
  memcpy(directory + length, "XYZ", 4);
  const char name[] = "optimizer.paramQQ";
  check(init_optimizer_py(directory, name, length, 15, NULL) == 1, "null index gives 1");
  const int32_t three = 3;
  check(init_optimizer_py(directory, name, length, 15, &three) == -1, "3 on a count of 1");
  check(init_optimizer_py(directory, name, length, 15, NULL) == 2, "null index gives 2");
  const int32_t one = 1;
  printf("replacing 1\n");
  fflush(stdout);
  check(init_optimizer_py(directory, name, length, 15, &one) == 1, "replacing 1 gives 1");

  /* The host's buffers: a wrong count is refused (and mapped), then the right one. */
  double wrong[2] = {0.0, 0.0};
  double parameters[1] = {0.0};
  double best = -1.0;
  const int32_t n = 1, two = 2;
  check(associate_ptr_py(&one, &one, 1, &two, wrong) == -1, "a wrong parameter count");
  check(associate_ptr_py(&one, &one, 1, &n, parameters) == 0, "the parameter buffer");
  check(associate_ptr_py(&one, &one, 2, NULL, &best) == 0, "the best-value buffer");
  check(associate_callback_fct(&one, &one, 1, NULL, (void*)on_run) == 0, "slot 1");

  double x = own;
  check(close_to(evaluate_model_optimizer_py(&one, &n, &x), 1.0, 1e-12), "own parameter gives 1");
  check(parameters[0] == own, "the buffer holds the first vector");
  check(run_calls == 1 && last_argument == 0, "slot 1 called once with 0");

  x = 0.5 * own;
  const double objective = evaluate_model_optimizer_py(&one, &n, &x);
  check(parameters[0] == x, "the buffer holds the second vector");
  check(run_calls == 2, "slot 1 called once more");
  int32_t shape[3] = {0, 0, 1};
  const double* slice = (const double*)get_cptr_py(&one, &one, 3, shape);
  check(slice != NULL && shape[0] == steps, "the result slice");
  if (slice != NULL && shape[0] == steps) {
    double* simulated = calloc((size_t)steps, sizeof(double));
    for (int32_t o = 0; o < shape[1]; o++) {
      for (int32_t t = 0; t < steps; t++) simulated[t] += slice[o * steps + t];
    }
    const double expected = efficiency(reference, simulated, steps);
    printf("objective %.17g, host efficiency %.17g\n", objective, expected);
    check(close_to(objective, expected, 1e-12), "the efficiency of the slice read in place");
    check(objective < 1.0 - 1e-6, "another parameter is not the reference");
    free(simulated);
  }
  check(associate_callback_fct(&one, &one, 2, NULL, (void*)supply_reference) == 0, "slot 2");
  check(close_to(evaluate_model_optimizer_py(&one, &n, &x), 1.0, 1e-12),
        "the outputs callback's reference gives 1");
  test_update_hydro();
  check(run_calls == 4, "test_update_hydro calls slot 1");

  /* The activated internal variables. */
  int32_t count = -1;
  check(get_nb_activated_iv_py(&one, &one, &count) == 0 && count >= 1, "a variable count");
  if (count >= 1) {
    int32_t* codes = calloc((size_t)count, sizeof(int32_t));
    double* values = calloc((size_t)count * (size_t)steps, sizeof(double));
    const int32_t more_steps = steps + 1, more_variables = count + 1;
    check(get_all_activated_iv_py(&one, &one, &more_steps, &count, codes, values, NULL) == -1,
          "a wrong step count");
    check(get_all_activated_iv_py(&one, &one, &steps, &more_variables, codes, values, NULL) == -1,
          "a wrong variable count");
    check(get_all_activated_iv_py(&one, &one, &steps, &count, codes, values, NULL) == 0,
          "the variables");
    printf("codes");
    for (int32_t k = 0; k < count; k++) printf(" %d", codes[k]);
    printf("\n");
    free(codes);
    free(values);
  }

  /* The test exports. */
  const int32_t row = 2, column = 3, value = 5, outside = 11;
  const double real = 2.5;
  check(changeval(&row, &column, &value) == 1, "changeval");
  check(changeval(&outside, &column, &value) == 1, "changeval outside");
  check(changevaldbl(&row, &column, &real) == 1.0f, "changevaldbl");
  check(createobj(7) == 1 && createobj(8) == 2 && printobj(2) == 1, "createobj and printobj");
  float* cells = NULL;
  check(create_noltarray(&cells) == 1 && cells != NULL, "create_noltarray");
  if (cells) {
    cells[0] = 1.5f;
    cells[11] = 2.5f;
  }
  check(print_noltarray(1) == 1, "print_noltarray");

  /* The basin folder run whole. */
  snprintf(path, sizeof path, "%s/basin", folder);
  check(compute_dist_hydro_model_py(path, (int32_t)strlen(path)) == 0, "the basin's run");
  /* A calibration by annealing of a second study, its trials seen in the host's buffer and its
     best value written into the host's double. */
  if (argc == 4) {
    const char* study = argv[3];
    const int32_t study_length = (int32_t)strlen(study);
    const int32_t index = init_optimizer_py(study, "optimizer.param", study_length, 15, NULL);
    double trial[1] = {-1.0};
    double best_value = -1.0;
    check(index >= 1, "the annealing optimiser");
    check(associate_ptr_py(&index, &one, 1, &n, trial) == 0, "the annealing's trial buffer");
    check(associate_ptr_py(&index, &one, 2, NULL, &best_value) == 0, "the annealing's best");
    check(compute_optimizer_py(&index) == 0, "the annealing");
    printf("annealing best value %.17g, last trial %.17g\n", best_value, trial[0]);
    check(best_value > 0.99, "the annealing's best efficiency");
    check(trial[0] > 0.0, "the buffer holds the trials");
  }

  if (failures) return 1;
  printf("done\n");
  return 0;
}
