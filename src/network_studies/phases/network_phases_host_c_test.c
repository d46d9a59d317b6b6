/* A C program linked with the phase study reaches it through the network topic's C routine.
 * argv[1]: the phase folder; argv[2]: a copy of the example network directory (its tanks
 * Tk1 to Tk3 held, 363 clients); argv[3]: an empty folder.
 *
 * 1. The step on the copy hands back the measured levels of tanks 3, 2 and 1 (4.5, 2.4 and
 *    3.2 m: the volumes the phase files set, over the sections).
 * 2. With the junctions' meters set to 0 the network keeps the 3 clients of its tanks'
 *    exchanges: the step stops, and the levels are 0.
 * After each, importing a folder without a network into the module-level network leaves it
 * without chambers: the phase routine released it. Prints PASSED when every check holds. */
#include <stdio.h>
#include <string.h>

#include "network/host/network_host.h"

static void pad(char* buffer, const char* text) {
  memset(buffer, ' ', 255);
  memcpy(buffer, text, strlen(text));
}

static int released(const char* empty_folder) {
  char directory[255];
  int32_t reinitialise = 0, run_kind = 0, rows = 6, pipes = 0, steps = 1;
  double chambers[6] = {1, 1, 1, 1, 1, 1}, none[1] = {0};
  pad(directory, empty_folder);
  import_network_and_write_lists(&reinitialise, &run_kind, directory, &rows, &pipes, &steps,
                                 chambers, none);
  for (int i = 0; i < 6; ++i) {
    if (chambers[i] != 0.0) return 0;
  }
  return 1;
}

static int step(const char* phases, const char* network, double levels[3]) {
  char phase_folder[255], network_folder[255];
  int32_t first = 1, second = 1, mode = 0;
  pad(phase_folder, phases);
  pad(network_folder, network);
  levels[0] = levels[1] = levels[2] = -1.0;
  run_network_phases_for_caller(phase_folder, network_folder, &first, &second, &mode, levels);
  return 1;
}

static int close_to(double a, double b) { return a - b < 1e-12 && b - a < 1e-12; }

int main(int argc, char** argv) {
  if (argc < 4) return 1;
  double levels[3];
  const double expected[3] = {4.5, 2.4, 3.2};
  step(argv[1], argv[2], levels);
  for (int i = 0; i < 3; ++i) {
    if (!close_to(levels[i], expected[i])) {
      printf("FAILED: level %d is %.15g, not %g\n", i + 1, levels[i], expected[i]);
      return 1;
    }
  }
  if (!released(argv[3])) {
    printf("FAILED: the network holds chambers after the step\n");
    return 1;
  }
  char meters[600];
  snprintf(meters, sizeof meters, "%s/Extra_data_Junctions/ConsMeters.I", argv[2]);
  FILE* f = fopen(meters, "w");
  if (f == NULL) return 1;
  fputs("7\nJ1,0\nJ1,0\nJ2,0\nJ2,0\nJ3,0\nJ3,0\nJ3,0\n", f);
  fclose(f);
  step(argv[1], argv[2], levels);
  for (int i = 0; i < 3; ++i) {
    if (levels[i] != 0.0) {
      printf("FAILED: level %d is %g after the stop, not 0\n", i + 1, levels[i]);
      return 1;
    }
  }
  if (!released(argv[3])) {
    printf("FAILED: the network holds chambers after the stop\n");
    return 1;
  }
  printf("PASSED\n");
  return 0;
}
