/* A host program of NoltHydrology that initialises a model folder: loads the library with
 * dlopen, names the simulation FOLDER/NAME through set_directory_filename and has
 * init_hydrological_model initialise it. Given NEXT, a parameter file of the folder, it then
 * puts NEXT in the place of "Main_model.param" and initialises the model once more (a
 * preprocessing run, then a simulation run on what it wrote); afterwards both files are back
 * as they were, so that the folder can be initialised again. The outputs (the basin's log
 * among them) go into FOLDER, not into the working folder.
 *
 *   hydrology_init_host LIBRARY FOLDER NAME [NEXT]
 *
 * Prints "done" and exits with status 0 when every initialisation ran to its end; an entry
 * that returns -1 (a stop of the library, its message printed) ends the host with status 1.
 * -h or --help prints the usage with status 0; a wrong argument prints it with status 2. */

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "host_command_line.h"

typedef int32_t (*names_fn)(const char*, const char*, const char*, const char*, int32_t, int32_t,
                            int32_t, int32_t);
typedef int32_t (*init_fn)(void);

/* The whole content of a file (its size in *size), or NULL. */
static char* read_whole(const char* path, size_t* size) {
  FILE* file = fopen(path, "rb");
  if (!file) return NULL;
  char* data = NULL;
  size_t used = 0, room = 0;
  for (;;) {
    if (used == room) {
      room = room ? 2 * room : 65536;
      char* more = realloc(data, room);
      if (!more) {
        free(data);
        fclose(file);
        return NULL;
      }
      data = more;
    }
    const size_t n = fread(data + used, 1, room - used, file);
    used += n;
    if (n == 0) break;
  }
  const int failed = ferror(file);
  fclose(file);
  if (failed) {
    free(data);
    return NULL;
  }
  *size = used;
  return data;
}

/* Writes the file whole through a temporary file renamed over it; 0 on success. */
static int write_whole(const char* path, const char* data, size_t size) {
  char temporary[4200];
  snprintf(temporary, sizeof temporary, "%s.tmp", path);
  FILE* file = fopen(temporary, "wb");
  if (!file) return -1;
  const int written = fwrite(data, 1, size, file) == size;
  if (fclose(file) != 0 || !written || rename(temporary, path) != 0) {
    remove(temporary);
    return -1;
  }
  return 0;
}

static const char usage[] =
    "usage: hydrology_init_host LIBRARY FOLDER NAME [NEXT]\n"
    "  initialises the hydrological model FOLDER/NAME through LIBRARY (libNoltHydrology.so);\n"
    "  given NEXT, puts FOLDER/NEXT in the place of Main_model.param and initialises again\n";

int main(int argc, char** argv) {
  const int status = check_host_command_line(argc, argv, usage, 4, 5, NULL);
  if (status >= 0) return status;
  void* library = open_host_library(argv[1]);
  if (!library) return 1;
  names_fn set_directory_filename = (names_fn)dlsym(library, "set_directory_filename");
  init_fn init_hydrological_model = (init_fn)dlsym(library, "init_hydrological_model");
  if (!set_directory_filename || !init_hydrological_model) {
    printf("missing entry points\n");
    return 1;
  }
  const char* folder = argv[2];
  const char* name = argv[3];
  if (set_directory_filename(folder, name, folder, "", (int32_t)strlen(folder),
                             (int32_t)strlen(name), (int32_t)strlen(folder), 0) != 0 ||
      init_hydrological_model() != 0) {
    return 1;
  }
  fflush(stdout);
  if (argc == 5) {
    char next[4096], main_file[4096];
    snprintf(next, sizeof next, "%s/%s", folder, argv[4]);
    snprintf(main_file, sizeof main_file, "%s/Main_model.param", folder);
    size_t size = 0;
    char* first = read_whole(main_file, &size);
    if (!first) {
      printf("cannot read %s\n", main_file);
      return 1;
    }
    if (rename(next, main_file) != 0) {
      printf("cannot put %s in the place of %s\n", next, main_file);
      free(first);
      return 1;
    }
    const int status = init_hydrological_model();
    /* Both parameter files back in their places, whatever the initialisation gave. */
    const int restored = rename(main_file, next) == 0 && write_whole(main_file, first, size) == 0;
    free(first);
    if (!restored) {
      printf("cannot put %s and %s back\n", next, main_file);
      return 1;
    }
    if (status != 0) return 1;
  }
  printf("done\n");
  return 0;
}
