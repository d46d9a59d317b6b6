/* A host program of the 2D result reader: loads libNolt_tools.so with dlopen, finds the nine
 * r2D_ entry points with dlsym and runs the requests given on its command line, printing what
 * each returns, one line per output.
 *
 *   r2d_host LIBRARY REQUEST...
 *
 *   init PATH [LENGTH]          r2D_init (LENGTH defaults to the length of PATH)
 *   nbblocks                    r2D_nbblocks
 *   header BLOCK                r2D_header_block
 *   sizes BLOCK                 r2D_getsizes
 *   nbresults                   r2D_getnbresults
 *   results STEP NX NY BLOCK    r2D_getresults: lines "h", "qx", "qy" with NX * NY values
 *   turb STEP NX NY BLOCK       r2D_getturbresults: lines "k", "epsilon"
 *   times N                     r2D_get_times_steps: lines "times", "steps"
 *   conv SIMULATION SECTIONS MODE OUTPUT [LENGTH]
 *                               r2D_get_conv_border: the four texts in blank-padded buffers
 *                               of 255 characters (the cut-cell folder blank), each passed
 *                               with LENGTH (255 when absent), which the export does not use
 *
 * Output arrays are filled with -7 before each call, so that what the library leaves alone
 * shows. A call that returns a negative status adds the line "error STATUS: MESSAGE", with the
 * message of r2D_get_error, and the host goes on. The last line is "done" once every request
 * has returned.
 *
 * -h or --help prints this usage and ends with status 0; another option ends with the usage
 * and status 2. */

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef int32_t (*init_fn)(const char*, int32_t);
typedef int32_t (*count_fn)(void);
typedef int32_t (*header_fn)(int32_t*, int32_t*, double*, double*, double*, double*, double*,
                             double*, int32_t);
typedef int32_t (*sizes_fn)(int32_t*, int32_t*, int32_t);
typedef int32_t (*results_fn)(int32_t, int32_t, int32_t, float*, float*, float*, int32_t);
typedef int32_t (*turb_fn)(int32_t, int32_t, int32_t, float*, float*, int32_t);
typedef int32_t (*times_fn)(float*, int32_t*, int32_t);
typedef int32_t (*conv_fn)(const char*, const char*, int32_t, const char*, const char*, int32_t,
                           int32_t, int32_t, int32_t);
typedef int32_t (*error_fn)(char*, int32_t);

static error_fn r2d_get_error;

/* The line of a failed call: its status and the library's message. */
static void report(int32_t status) {
  if (status >= 0) return;
  char message[1024];
  int32_t n = r2d_get_error(message, (int32_t)sizeof message);
  if (n > (int32_t)sizeof message) n = (int32_t)sizeof message;
  printf("error %d: %.*s\n", status, (int)n, message);
}

static const char usage[] =
    "usage: r2d_host LIBRARY REQUEST...\n"
    "  init PATH [LENGTH] | nbblocks | header BLOCK | sizes BLOCK | nbresults\n"
    "  results STEP NX NY BLOCK | turb STEP NX NY BLOCK | times N\n"
    "  conv SIMULATION SECTIONS MODE OUTPUT [LENGTH]\n";

static void* entry(void* library, const char* name) {
  void* f = dlsym(library, name);
  if (!f) {
    printf("missing entry point %s\n", name);
    exit(2);
  }
  return f;
}

static float* marked(int32_t n) {
  float* a = malloc(sizeof(float) * (size_t)(n > 0 ? n : 1));
  for (int32_t k = 0; k < n; ++k) a[k] = -7.0f;
  return a;
}

static void print_floats(const char* label, const float* a, int32_t n) {
  printf("%s", label);
  for (int32_t k = 0; k < n; ++k) printf(" %.9g", (double)a[k]);
  printf("\n");
}

static const char* next(int argc, char** argv, int* k) {
  if (*k >= argc) {
    printf("request cut short\n");
    exit(2);
  }
  return argv[(*k)++];
}

int main(int argc, char** argv) {
  if (argc >= 2 && (strcmp(argv[1], "-h") == 0 || strcmp(argv[1], "--help") == 0)) {
    printf("%s", usage);
    return 0;
  }
  if (argc < 2 || argv[1][0] == '-') {
    printf("%s", usage);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    printf("cannot load %s: %s\n", argv[1], dlerror());
    return 2;
  }
  init_fn r2d_init = (init_fn)entry(library, "r2D_init");
  count_fn r2d_nbblocks = (count_fn)entry(library, "r2D_nbblocks");
  header_fn r2d_header_block = (header_fn)entry(library, "r2D_header_block");
  sizes_fn r2d_getsizes = (sizes_fn)entry(library, "r2D_getsizes");
  count_fn r2d_getnbresults = (count_fn)entry(library, "r2D_getnbresults");
  results_fn r2d_getresults = (results_fn)entry(library, "r2D_getresults");
  turb_fn r2d_getturbresults = (turb_fn)entry(library, "r2D_getturbresults");
  times_fn r2d_get_times_steps = (times_fn)entry(library, "r2D_get_times_steps");
  conv_fn r2d_get_conv_border = (conv_fn)entry(library, "r2D_get_conv_border");
  r2d_get_error = (error_fn)entry(library, "r2D_get_error");

  int k = 2;
  while (k < argc) {
    const char* request = next(argc, argv, &k);
    if (strcmp(request, "init") == 0) {
      const char* path = next(argc, argv, &k);
      int32_t length = (int32_t)strlen(path);
      if (k < argc && argv[k][0] >= '0' && argv[k][0] <= '9') length = atoi(argv[k++]);
      const int32_t status = r2d_init(path, length);
      printf("init\n");
      report(status);
    } else if (strcmp(request, "nbblocks") == 0) {
      const int32_t count = r2d_nbblocks();
      printf("nbblocks %d\n", count);
      report(count);
    } else if (strcmp(request, "header") == 0) {
      const int32_t block = atoi(next(argc, argv, &k));
      int32_t nx = -7, ny = -7;
      double dx = -7, dy = -7, ox = -7, oy = -7, tx = -7, ty = -7;
      const int32_t status = r2d_header_block(&nx, &ny, &dx, &dy, &ox, &oy, &tx, &ty, block);
      printf("header %d %d %.17g %.17g %.17g %.17g %.17g %.17g\n", nx, ny, dx, dy, ox, oy, tx, ty);
      report(status);
    } else if (strcmp(request, "sizes") == 0) {
      const int32_t block = atoi(next(argc, argv, &k));
      int32_t nx = -7, ny = -7;
      const int32_t status = r2d_getsizes(&nx, &ny, block);
      printf("sizes %d %d\n", nx, ny);
      report(status);
    } else if (strcmp(request, "nbresults") == 0) {
      const int32_t count = r2d_getnbresults();
      printf("nbresults %d\n", count);
      report(count);
    } else if (strcmp(request, "results") == 0 || strcmp(request, "turb") == 0) {
      const int32_t step = atoi(next(argc, argv, &k));
      const int32_t nx = atoi(next(argc, argv, &k));
      const int32_t ny = atoi(next(argc, argv, &k));
      const int32_t block = atoi(next(argc, argv, &k));
      const int32_t n = nx * ny;
      float* a = marked(n);
      float* b = marked(n);
      float* c = marked(n);
      if (request[0] == 'r') {
        const int32_t status = r2d_getresults(step, nx, ny, a, b, c, block);
        print_floats("h", a, n);
        print_floats("qx", b, n);
        print_floats("qy", c, n);
        report(status);
      } else {
        const int32_t status = r2d_getturbresults(step, nx, ny, a, b, block);
        print_floats("k", a, n);
        print_floats("epsilon", b, n);
        report(status);
      }
      free(a);
      free(b);
      free(c);
    } else if (strcmp(request, "times") == 0) {
      const int32_t n = atoi(next(argc, argv, &k));
      float* times = marked(n);
      int32_t* steps = malloc(sizeof(int32_t) * (size_t)(n > 0 ? n : 1));
      for (int32_t i = 0; i < n; ++i) steps[i] = -7;
      const int32_t status = r2d_get_times_steps(times, steps, n);
      print_floats("times", times, n);
      printf("steps");
      for (int32_t i = 0; i < n; ++i) printf(" %d", steps[i]);
      printf("\n");
      report(status);
      free(times);
      free(steps);
    } else if (strcmp(request, "conv") == 0) {
      char texts[4][256];
      const char* given[3];
      for (int t = 0; t < 4; ++t) {
        memset(texts[t], ' ', 255);
        texts[t][255] = '\0';
      }
      given[0] = next(argc, argv, &k);
      given[1] = next(argc, argv, &k);
      int32_t mode = atoi(next(argc, argv, &k));
      given[2] = next(argc, argv, &k);
      int32_t length = 255;
      if (k < argc && argv[k][0] >= '0' && argv[k][0] <= '9') length = atoi(argv[k++]);
      for (int t = 0; t < 3; ++t) {
        size_t n = strlen(given[t]);
        memcpy(texts[t], given[t], n < 255 ? n : 255);
      }
      const int32_t status = r2d_get_conv_border(texts[0], texts[1], mode, texts[2], texts[3],
                                                 length, length, length, length);
      printf("conv\n");
      report(status);
    } else {
      printf("unknown request %s\n%s", request, usage);
      return 2;
    }
    fflush(stdout);
  }
  printf("done\n");
  return 0;
}
