// The record files of mobile dams (".mobdam") and tunnels (".tunnel") with their vector files,
// on a fixed block of 8 x 4 cells of 1 m: the input is cut into a record and a vector file, the
// record read once as a dam file (with the vectors as ".mobdam.vec") and once as a tunnel file
// (the vectors as both ".tunnelin.vec" and ".tunnelout.vec"), each structure set then updated
// for a few steps.

#include <string>

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/mesher/mesher_test_support.hpp"
#include "fv2d/structures/block_structures.hpp"
#include "fv2d/structures/mobile_dams.hpp"

namespace nolt::fuzz {

namespace {

void read_and_update(std::string_view record, std::string_view vectors, bool tunnel) {
  clear_scratch_folder();
  BLOCKS_2D_FV_PW_WETANDDRY block;
  block.set_simulation_paths(scratch_folder(), "case");
  block.verbose = false;
  block.simulation_type = 20;
  block.impose_model_parameters();
  block.reconstruction = 1;
  set_block_mask(
      block, {"..........", ".11111111.", ".11111111.", ".11111111.", ".11111111.", ".........."});
  block.mesher_2D_FV();
  block.find_computed_nodes_and_borders();
  write_scratch_file(tunnel ? "case.tunnel" : "case.mobdam", record);
  for (const char* name :
       tunnel ? std::initializer_list<const char*>{"case.tunnelin.vec", "case.tunnelout.vec"}
              : std::initializer_list<const char*>{"case.mobdam.vec"})
    write_scratch_file(name, vectors);
  MOBILE_DAMS set;
  try {
    set.read_mobile_dams(block.simulation_path, block, tunnel);
    block.time_step = 0.5;
    block.previous_time_step = 0.5;
    for (int n = 0; n < 4; ++n, block.current_time += 7.5) set.update_mobile_dams();
  } catch (const ProcessStop&) {
  }
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  const std::vector<std::string_view> parts = split_parts(bytes, 2);
  read_and_update(parts[0], parts[1], false);
  read_and_update(parts[0], parts[1], true);
}

std::vector<std::string> fuzz_seeds() {
  const std::string lines =
      "0 0\n1\nzone\n2\nline\n0 0 0 0 0 0 0\n0\n0\n0\n2\n4.0 1.0\n4.0 5.0\nline\n0 0 0 0 0 0 0\n"
      "0\n0\n0\n2\n2.0 1.0\n2.0 5.0\n";
  return {
      join_parts({"1\nweir\n$2\nT\n10\n10\n0\n0\n20\n1.0\n4.0\n", lines}),
      join_parts(
          {"1\n'gate'\n.t\n5\n5\n1\n0\n10\n1\n2\n2\n3\n6\n0 0 1 0\n0 0 2 0\n0 1 0 0\n4\n", lines}),
      join_parts({"1\ntunnel\n$3\nT\n0\n0\n0\n0\n30\n2.0\n0.5\n340\n", lines}),
      join_parts({"1\nfree\n.f\n0\n0\n0\n0\n10\n1\n2\n1\n3\n0 0 0 1\n0 0 0 2\n5\n", lines}),
  };
}

}  // namespace nolt::fuzz
