/* Imports a copy of the two-reservoir directory through the C routine and computes it three
 * ways: by time stepping; by one solve of its program over the whole horizon; by one solve per
 * step, each started from the last, followed by the carry-over of the histories. The program
 * has no objective beyond the network's equations, so each solve lands on the time stepping's
 * states: what the routine hands back are the solved histories, not their start values.
 * Before the optimiser group is added the network has no program, and kind 0 computes
 * nothing. Exits 1 when a check fails. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "network/host/host_test_checks.h"
#include "network/host/network_host.h"

enum { CHAMBERS = 5, PIPES = 5, STEPS = 24 };

static void run(char* directory, int32_t run_kind, double* chambers, double* pipes) {
  int32_t reinitialise = 1, chamber_rows = CHAMBERS, pipe_rows = PIPES, steps = STEPS;
  for (int k = 0; k < CHAMBERS * STEPS; ++k) chambers[k] = -1.0;
  for (int k = 0; k < PIPES * STEPS; ++k) pipes[k] = -1.0;
  import_network_and_write_lists(&reinitialise, &run_kind, directory, &chamber_rows, &pipe_rows,
                                 &steps, chambers, pipes);
}

/* Values of row i at step j (1-based) against the stepped ones at step `from(j)`; returns the
 * largest relative difference. */
static double compare(const char* what, const double* got, const double* want, int rows,
                      int shift, double atol, double rtol) {
  double largest = 0.0;
  for (int j = 1; j <= STEPS; ++j) {
    const int from = (j - 1 + shift) % STEPS + 1;
    for (int i = 1; i <= rows; ++i) {
      const double g = got[(j - 1) * rows + i - 1], w = want[(from - 1) * rows + i - 1];
      const double d = fabs(g - w);
      if (d / (fabs(w) + 1e-300) > largest) largest = d / (fabs(w) + 1e-300);
      CHECK(d <= atol + rtol * fabs(w), "%s row %d step %d: %.10g, stepped step %d %.10g", what,
            i, j, g, from, w);
    }
  }
  return largest;
}

static int file_lines(const char* directory, const char* name) {
  char path[600], line[512];
  snprintf(path, sizeof path, "%s%s", directory, name);
  FILE* f = fopen(path, "r");
  if (f == NULL) return -1;
  int n = 0;
  while (fgets(line, sizeof line, f) != NULL) ++n;
  fclose(f);
  return n;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  char directory[255];
  memset(directory, ' ', sizeof directory);
  memcpy(directory, argv[1], strlen(argv[1]));
  static double stepped_c[CHAMBERS * STEPS], stepped_p[PIPES * STEPS];
  static double solved_c[CHAMBERS * STEPS], solved_p[PIPES * STEPS];

  /* No program yet: kind 0 computes nothing; the start values (1000 m3 in each reservoir, the
   * pipes' first discharge 1e-5 m3/s) come back and both files are written. */
  char path[600];
  snprintf(path, sizeof path, "%sName_Pipes.txt", argv[1]);
  remove(path);
  snprintf(path, sizeof path, "%sName_Chmbrs.txt", argv[1]);
  remove(path);
  run(directory, 0, solved_c, solved_p);
  for (int j = 0; j < STEPS; ++j) {
    CHECK(solved_c[j * CHAMBERS] == 1000.0 && solved_c[j * CHAMBERS + 1] == 1000.0,
          "uncomputed step %d volumes %g %g", j + 1, solved_c[j * CHAMBERS],
          solved_c[j * CHAMBERS + 1]);
    for (int i = 0; i < PIPES; ++i) {
      CHECK(solved_p[j * PIPES + i] == 1e-5, "uncomputed pipe %d step %d: %g", i + 1, j + 1,
            solved_p[j * PIPES + i]);
    }
  }
  CHECK(file_lines(argv[1], "Name_Pipes.txt") == PIPES, "Name_Pipes.txt without a computation");
  CHECK(file_lines(argv[1], "Name_Chmbrs.txt") == CHAMBERS,
        "Name_Chmbrs.txt without a computation");

  run(directory, 2, stepped_c, stepped_p);
  /* The stepped run moves water: the last volumes are well away from the first. */
  CHECK(fabs(stepped_c[(STEPS - 1) * CHAMBERS] - stepped_c[0]) > 100.0,
        "stepped volumes %g .. %g", stepped_c[0], stepped_c[(STEPS - 1) * CHAMBERS]);

  snprintf(path, sizeof path, "%sGeneral_Network.param", argv[1]);
  FILE* f = fopen(path, "a");
  CHECK(f != NULL, "%s opens for appending", path);
  if (f == NULL) return 1;
  fputs("IPOPT Optimization Parameters :\nAssociated_Opt_Problem\t1\n", f);
  fclose(f);

  /* Kind 0 after the stepped run (whose current time the module-level network keeps): one
   * solve of the 24 steps gives every step's state, the last one included. */
  run(directory, 0, solved_c, solved_p);
  double c = compare("horizon chamber", solved_c, stepped_c, CHAMBERS, 0, 1e-7, 1e-7);
  double p = compare("horizon pipe", solved_p, stepped_p, PIPES, 0, 1e-9, 1e-5);
  printf("horizon solve: largest relative difference %g (chambers), %g (pipes)\n", c, p);

  /* Kind 1: one solve per step, then every history turned by the stored steps: step j holds
   * the stepped step j + 1, the last the first. */
  run(directory, 1, solved_c, solved_p);
  c = compare("step-by-step chamber", solved_c, stepped_c, CHAMBERS, 1, 1e-7, 1e-7);
  p = compare("step-by-step pipe", solved_p, stepped_p, PIPES, 1, 1e-9, 1e-5);
  printf("step-by-step solves: largest relative difference %g (chambers), %g (pipes)\n", c, p);

  /* Kind 0 once more: the problem of the kind-1 call was released with the network, and the
   * new one is set up for the whole horizon again. */
  run(directory, 0, solved_c, solved_p);
  compare("second horizon chamber", solved_c, stepped_c, CHAMBERS, 0, 1e-7, 1e-7);

  printf("%d passed, %d failed\n", failures == 0 ? 1 : 0, failures == 0 ? 0 : 1);
  return failures == 0 ? 0 : 1;
}
