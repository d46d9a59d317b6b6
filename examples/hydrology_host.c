/* A host program of NoltHydrology: loads the library with dlopen, names a simulation in a new
 * temporary folder through set_directory_filename (with texts that end with no zero byte, read
 * to the lengths given) and has write_default_parameters write the default files; then checks
 * that "Main_model.param.default" lies in the folder and "Drainage_basin.param.default" under
 * "Characteristic_maps", removes what it made and prints "done".
 *
 *   hydrology_host LIBRARY
 *
 * Exit status 0 when both files were written, 1 otherwise. -h or --help prints the usage with
 * status 0; a wrong argument prints it with status 2. */

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int32_t (*names_fn)(const char*, const char*, const char*, const char*, int32_t, int32_t,
                            int32_t, int32_t);
typedef int32_t (*defaults_fn)(void);

static int present(const char* folder, const char* name) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", folder, name);
  if (access(path, R_OK) != 0) {
    printf("missing %s\n", path);
    return 0;
  }
  printf("found %s\n", name);
  return 1;
}

static const char usage[] =
    "usage: hydrology_host LIBRARY\n"
    "  names a simulation in a new temporary folder through LIBRARY (libNoltHydrology.so)\n"
    "  and checks the default parameter files it writes there\n";

int main(int argc, char** argv) {
  if (argc == 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0)) {
    printf("%s", usage);
    return 0;
  }
  if (argc != 2 || argv[1][0] == '-') {
    fprintf(stderr, "%s", usage);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    printf("cannot load %s: %s\n", argv[1], dlerror());
    return 1;
  }
  names_fn set_directory_filename = (names_fn)dlsym(library, "set_directory_filename");
  defaults_fn write_default_parameters = (defaults_fn)dlsym(library, "write_default_parameters");
  if (!set_directory_filename || !write_default_parameters) {
    printf("missing entry points\n");
    return 1;
  }
  char folder[] = "/tmp/hydrology_host_XXXXXX";
  if (!mkdtemp(folder)) {
    printf("cannot make a folder\n");
    return 1;
  }
  /* Each text sits in a larger buffer with more characters after it: only the counted ones
   * may be read. */
  char directory[4200];
  const int32_t directory_length = (int32_t)strlen(folder);
  memcpy(directory, folder, (size_t)directory_length);
  memcpy(directory + directory_length, "XYZ", 3);
  const char name[] = {'c', 'a', 's', 'e', 'Q', 'Q'};
  set_directory_filename(directory, name, "", "", directory_length, 4, 0, 0);
  write_default_parameters();
  int ok = present(folder, "Main_model.param.default");
  ok = present(folder, "Characteristic_maps/Drainage_basin.param.default") && ok;
  char path[4200];
  snprintf(path, sizeof path, "%s/Main_model.param.default", folder);
  remove(path);
  snprintf(path, sizeof path, "%s/Characteristic_maps/Drainage_basin.param.default", folder);
  remove(path);
  snprintf(path, sizeof path, "%s/Characteristic_maps", folder);
  rmdir(path);
  rmdir(folder);
  printf("done\n");
  return ok ? 0 : 1;
}
