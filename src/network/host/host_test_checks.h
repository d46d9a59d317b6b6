/* The check of the host programs that test the C-callable network routines: a condition that
 * does not hold prints "FAILED: " and its message on a line of its own and counts one failure
 * in `failures`, which the program's exit status reports. */
#ifndef NOLT_NETWORK_HOST_TEST_CHECKS_H
#define NOLT_NETWORK_HOST_TEST_CHECKS_H

#include <stdio.h>

static int failures = 0;

#define CHECK(condition, ...)          \
  do {                                 \
    if (!(condition)) {                \
      printf("FAILED: " __VA_ARGS__); \
      printf("\n");                    \
      ++failures;                      \
    }                                  \
  } while (0)

#endif
