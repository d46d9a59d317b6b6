// A small host program: loads each of the three libraries with dlopen, reports which library
// it is and which of the optimiser's C entry points it makes reachable.
//
//   load_libraries [--require-optimiser] <folder of the libraries>
//
// Exit status 0 when all three load (and, with --require-optimiser, when each resolves all
// ten optimiser entry points). -h or --help prints the usage with status 0; another option or
// a second folder prints it with status 2.

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace {
constexpr const char* usage =
    "usage: load_libraries [--require-optimiser] [FOLDER]\n"
    "  loads libNolt_tools.so, libNoltHydrology.so and libNoltDll.so from FOLDER (the current\n"
    "  folder by default) and lists the optimiser entry points each resolves\n";
}  // namespace

int main(int argc, char** argv) {
  bool require_optimiser = false;
  bool folder_given = false;
  std::string folder = "./";
  for (int k = 1; k < argc; ++k) {
    const std::string a = argv[k];
    if (a == "-h" || a == "--help") {
      std::printf("%s", usage);
      return 0;
    }
    if (a == "--require-optimiser") {
      require_optimiser = true;
    } else if (a.empty() || a[0] == '-' || folder_given) {
      std::printf("%s", usage);
      return 2;
    } else {
      folder = a + "/";
      folder_given = true;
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
