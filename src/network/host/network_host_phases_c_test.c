/* The phase routine of a host program linked without the phase study: it says so, hands back
 * three zero levels and leaves the module-level network without chambers. Exits 1 on a
 * failure. */
#include <stdio.h>
#include <string.h>

#include "network/host/network_host.h"

int main(void) {
  char phases[255], network[255];
  int32_t first = 1, second = 1, mode = 0;
  double levels[3] = {-1.0, -1.0, -1.0};
  memset(phases, ' ', sizeof phases);
  memset(network, ' ', sizeof network);
  memcpy(phases, "phases/", 7);
  memcpy(network, "net", 3);
  run_network_phases_for_caller(phases, network, &first, &second, &mode, levels);
  for (int i = 0; i < 3; ++i) {
    if (levels[i] != 0.0) {
      printf("FAILED: level %d is %g, not 0\n", i + 1, levels[i]);
      return 1;
    }
  }
  printf("levels 0 0 0\n");
  return 0;
}
