/* Imports the two-reservoir directory given as argument through the C routines, runs it, and
 * checks the name lists, the value rows and the accessors. Exits 1 on the first failure. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "network/host/host_test_checks.h"
#include "network/host/network_host.h"

/* The lines of a file; each must begin with one blank. Returns the count. */
static int read_names(const char* path, char names[][64], int capacity) {
  FILE* f = fopen(path, "r");
  char line[512];
  int n = 0;
  if (f == NULL) return -1;
  while (fgets(line, sizeof line, f) != NULL && n < capacity) {
    line[strcspn(line, "\n")] = '\0';
    CHECK(line[0] == ' ' && line[1] != ' ', "line \"%s\" of %s begins with one blank", line, path);
    snprintf(names[n], 64, "%.63s", line + 1);
    ++n;
  }
  fclose(f);
  return n;
}

static int has_name(char names[][64], int n, const char* name) {
  for (int i = 0; i < n; ++i) {
    if (strcmp(names[i], name) == 0) return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  char directory[255];
  memset(directory, ' ', sizeof directory);
  memcpy(directory, argv[1], strlen(argv[1]));
  int32_t reinitialise = 1, run_kind = 2, chambers = 6, pipes = 5, steps = 24;
  double chamber_values[6 * 24], pipe_values[5 * 24];
  for (int k = 0; k < 6 * 24; ++k) chamber_values[k] = -1.0;
  import_network_and_write_lists(&reinitialise, &run_kind, directory, &chambers, &pipes, &steps,
                                 chamber_values, pipe_values);

  char path[600], names[16][64];
  snprintf(path, sizeof path, "%sName_Pipes.txt", argv[1]);
  int n = read_names(path, names, 16);
  CHECK(n == 5, "Name_Pipes.txt holds %d lines", n);
  const char* pipe_names[] = {"A", "B", "C", "D", "E"};
  for (int i = 0; i < 5; ++i) CHECK(has_name(names, n, pipe_names[i]), "pipe %s", pipe_names[i]);
  snprintf(path, sizeof path, "%sName_Chmbrs.txt", argv[1]);
  n = read_names(path, names, 16);
  CHECK(n == 5, "Name_Chmbrs.txt holds %d lines: only the chambers the network has", n);
  CHECK(names[0][0] == 'R' && names[1][0] == 'R', "the reservoirs come first");
  const char* chamber_names[] = {"R1", "R2", "J1", "J2", "J3"};
  for (int i = 0; i < 5; ++i) {
    CHECK(has_name(names, n, chamber_names[i]), "chamber %s", chamber_names[i]);
  }

  /* Rows 1 and 2 volumes (1000 m3 at the start, their sum kept), rows 3 to 5 heads above the
   * junctions' 5 m, row 6 (no such chamber) 0. */
  for (int j = 0; j < 24; ++j) {
    const double* column = chamber_values + j * 6;
    const double total = column[0] + column[1];
    CHECK(total > 2000.0 * (1 - 1e-6) && total < 2000.0 * (1 + 1e-6), "step %d volume %g", j + 1,
          total);
    for (int i = 2; i < 5; ++i) CHECK(column[i] > 5.0, "step %d head %g", j + 1, column[i]);
    CHECK(column[5] == 0.0, "step %d row 6 is %g", j + 1, column[5]);
  }
  double flows = 0.0;
  for (int k = 0; k < 5 * 24; ++k) flows += pipe_values[k] > 0 ? pipe_values[k] : -pipe_values[k];
  CHECK(flows > 0.0, "the pipes carry water");
  CHECK(directory[strlen(argv[1]) - 1] == '/', "the directory stays ended by its separator");

  /* Accessors without a grid or vector set; the first point creates both zone and vector. */
  int32_t nx = -1, ny = -1, count = -1;
  get_global_array_sizes(&nx, &ny);
  CHECK(nx == 0 && ny == 0, "grid sizes %d %d", nx, ny);
  get_global_vector_point_count(&count);
  CHECK(count == 0, "point count %d", count);
  double x = 3.5, y = -2.0, xs[2] = {0, 0}, ys[2] = {0, 0};
  add_point_to_global_vector(&x, &y);
  x = 4.0;
  add_point_to_global_vector(&x, &y);
  get_global_vector_point_count(&count);
  CHECK(count == 2, "point count %d", count);
  int32_t index = 2;
  copy_global_vector_first_point(&index, xs, ys);
  CHECK(xs[1] == 3.5 && ys[1] == -2.0 && xs[0] == 0.0, "first point %g %g", xs[1], ys[1]);

  /* A directory no model can use (a pipe of negative diameter): the stop does not end the
   * host; the routine returns with its message printed, and the host goes on. The file is put
   * back afterwards. */
  char diameters[600];
  snprintf(diameters, sizeof diameters, "%sNetwork_Vectors/Diameter.D", argv[1]);
  FILE* d = fopen(diameters, "w");
  CHECK(d != NULL, "%s opens for writing", diameters);
  if (d != NULL) {
    fputs("1,1,0.05\n1,2,-0.04\n1,3,0.03\n1,4,0.03\n1,5,0.05\n", d);
    fclose(d);
    reinitialise = 1;
    import_network_and_write_lists(&reinitialise, &run_kind, directory, &chambers, &pipes, &steps,
                                   chamber_values, pipe_values);
    d = fopen(diameters, "w");
    if (d != NULL) {
      fputs("1,1,0.05\n1,2,0.04\n1,3,0.03\n1,4,0.03\n1,5,0.05\n", d);
      fclose(d);
    }
  }

  printf("%d passed, %d failed\n", failures == 0 ? 1 : 0, failures == 0 ? 0 : 1);
  return failures == 0 ? 0 : 1;
}
