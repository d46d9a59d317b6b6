// The simulation folder of the dam-break study with its parameter file and its weak boundary
// conditions taken from the input (one input cut into the two files; an empty part leaves its
// file out, so that the defaults and the missing-file roads run too): the whole set-up of the
// 2D block (parameters, mask and mesher, data transfer, boundary conditions, computed lists)
// on the study's own mask, bed, initial depths and roughness, without the time loop.

#include <cstdio>
#include <memory>
#include <string>

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/run/simulation_run.hpp"

namespace nolt::fuzz {

namespace {

// The study's grids, as the generator stores them beside its inputs.
constexpr const char* grid_files[] = {"simul.nap",     "simul.nap.txt", "simul.top",
                                      "simul.top.txt", "simul.hbin",    "simul.hbin.txt",
                                      "simul.frot",    "simul.frot.txt"};

}  // namespace

void fuzz_one(std::string_view bytes) {
  // The grids are read from the study once; each input writes them into its cleared folder.
  for (const char* f : grid_files) {
    write_scratch_file(f, template_file(std::string(NOLT_DAM_BREAK_FOLDER) + f));
  }
  const std::vector<std::string_view> parts = split_parts(bytes, 2);
  if (!parts[0].empty()) write_scratch_file("simul.param", parts[0]);
  if (!parts[1].empty()) write_scratch_file("simul.cl", parts[1]);
  // A run that the fuzzer drives never waits for a line.
  set_pause_enabled(false);
  std::unique_ptr<BLOCKS_2D_FV_PW> block =
      initialise_simulation_folder(scratch_folder(), "simul", block_type_wet_and_dry, 20);
  block->close_simulation_logs();
  block->deallocate_mesh_2d_fv();
}

std::vector<std::string> fuzz_seeds() {
  const std::string parameters =
      " Time :\nMaximum iteration\t100000\t\nMaximum time\t7.0000000000000000E+01\t\n"
      "Variable time step\t1\t\n Results :\nWrite frequency\t5.0000000000000000E+00\t\n"
      "Write type\t2\t\nWrite last result\t0\t\nPrecision\t8\t\n Temporal scheme :\n"
      "RK model\t2\t\nCourant Number\t2.5000000000000000E-01\t\n Spatial scheme :\n"
      "Reconstruction\t1\t\n Source Terms :\nFriction Law\t3\t\n Verbosity :\n"
      "Code Verbosity\t0\t\nUse time counter\t0\t\n";
  std::string free_side = "80\n";
  for (int j = 2; j <= 81; ++j) {
    char line[64];
    std::snprintf(line, sizeof line, "%6d%6d     1     5    0.0\n", 182, j);
    free_side += line;
  }
  return {
      join_parts({parameters, free_side}),
      join_parts(
          {parameters, "2\n   182     2     1     5    0.0\n   100    40     2     1    2.5\n"}),
      join_parts({"", "1\n   182    40     1     3    0.5\n"}),
      join_parts({"100\n3600.\n10\n2\n0.5\n2\n1\n0.3\n25\n", ""}),
  };
}

}  // namespace nolt::fuzz
