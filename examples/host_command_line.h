/* The command line and the library of the C hosts.
 *
 * check_host_command_line: -h or --help anywhere prints the usage and gives status 0; an
 * argument count outside least..most (the program's name counted) or an argument beginning with
 * '-' that `allowed` does not let through prints it on the error stream and gives status 2;
 * otherwise -1, and the host goes on.
 *
 * open_host_library: the library loaded with dlopen, or NULL after a line that says why. */
#ifndef NOLT_HOST_COMMAND_LINE_H
#define NOLT_HOST_COMMAND_LINE_H

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

typedef int (*host_option_fn)(int argc, char** argv, int k);

static int check_host_command_line(int argc, char** argv, const char* usage, int least, int most,
                                   host_option_fn allowed) {
  for (int k = 1; k < argc; ++k) {
    if (strcmp(argv[k], "-h") == 0 || strcmp(argv[k], "--help") == 0) {
      printf("%s", usage);
      return 0;
    }
  }
  int option = 0;
  for (int k = 1; k < argc; ++k) {
    option = option || (argv[k][0] == '-' && !(allowed && allowed(argc, argv, k)));
  }
  if (argc < least || argc > most || option) {
    fprintf(stderr, "%s", usage);
    return 2;
  }
  return -1;
}

static void* open_host_library(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) printf("cannot load %s: %s\n", path, dlerror());
  return library;
}

#endif
