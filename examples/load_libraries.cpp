// A small host program: loads each of the three libraries with dlopen, reports which library
// it is and which of the optimiser's C entry points it makes reachable.
//
//   load_libraries [--require-optimiser] <folder of the libraries>
//
// Exit status 0 when all three load (and, with --require-optimiser, when each resolves all
// ten optimiser entry points).

#include <dlfcn.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  bool require_optimiser = false;
  std::string folder = "./";
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "--require-optimiser") {
      require_optimiser = true;
    } else {
      folder = a + "/";
    }
  }
  const char* libraries[] = {"libNolt_tools.so", "libNoltHydrology.so", "libNoltDll.so"};
  const char* optimiser[] = {
      "CreateIpoptProblem",     "FreeIpoptProblem",        "AddIpoptStrOption",
      "AddIpoptNumOption",      "AddIpoptIntOption",       "OpenIpoptOutputFile",
      "SetIpoptProblemScaling", "SetIntermediateCallback", "IpoptSolve",
      "IpoptApplicationFactory"};
  int failures = 0;
  for (const char* lib : libraries) {
    const std::string path = folder + lib;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      std::printf("%s: cannot be loaded: %s\n", lib, dlerror());
      ++failures;
      continue;
    }
    std::printf("%s: loaded\n", lib);
    int found = 0;
    for (const char* name : optimiser) {
      const bool ok = dlsym(handle, name) != nullptr;
      found += ok ? 1 : 0;
      std::printf("  %-24s %s\n", name, ok ? "resolved" : "not found");
    }
    std::printf("  optimiser entry points resolved: %d of 10\n", found);
    if (require_optimiser && found != 10) ++failures;
    // The libraries stay loaded until the host exits: the Fortran run time beneath the
    // optimiser's linear solver leaves a small allocation behind when it is unloaded.
  }
  return failures == 0 ? 0 : 1;
}
