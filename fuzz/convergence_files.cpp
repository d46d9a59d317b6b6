// The watched cells, sections and global set of a 2D block: one input cut into the ".cvgn",
// ".cvg" and ".convg" files and the vector file that ".convg" names (its first line is the
// scratch vector file, the input gives the lines after it), each read onto a meshed block of
// 3 x 2 cells in a run of its own; what was read is then recorded, tested and written back.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "core/console/stop.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/mesher/mesher_test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::fuzz {

namespace {

struct FUZZ_BLOCK {
  FUZZ_BLOCK() {
    b.directory = scratch_folder();
    b.simulation_path = scratch_folder() + "case";
    b.simulation_type = 6;
    b.impose_model_parameters();
    set_block_mask(b, {".....", ".111.", ".111.", "....."});
    b.mesher_2D_FV();
    b.end_time = 100.0;
  }
  // Two steps of the schedule: test, record, then the time moves on.
  void exercise() {
    for (double t : {0.0, 30.0, 60.0}) {
      b.current_time = t;
      if (b.stop_test == 2 || b.stop_test == 3) b.check_steady_state_2d(b.stop_test);
      b.watched_nodes.record_values(t);
      b.record_step_convergence();
    }
  }
  BLOCKS_2D_FV_PW b;
};

template <class Read>
void read_in_block(Read read) {
  FUZZ_BLOCK block;
  try {
    read(block.b);
    block.exercise();
  } catch (const ProcessStop&) {
    return;
  }
  const std::string folder = scratch_folder();
  block.b.watched_nodes.write_history(folder + "case.histn");
  block.b.watched_borders.write_convergence_borders_2d(folder + "case.hist");
  block.b.watched_borders.write_convergence_borders_2d(folder + "case.hist.time", true);
  if (block.b.global_convergence_nodes) block.b.global_convergence_nodes->write_history(folder + "global");
}

}  // namespace

void fuzz_one(std::string_view bytes) {
  clear_scratch_folder();
  // The steady-state tests write their histories into the current folder.
  std::filesystem::current_path(scratch_folder());
  const std::vector<std::string_view> parts = split_parts(bytes, 4);
  const std::string folder = scratch_folder();
  const std::string nodes = write_scratch_file("case.cvgn", parts[0]);
  read_in_block([&](MESH_2D_FV& b) { b.watched_nodes.read_nodes(nodes, b); });
  const std::string borders = write_scratch_file("case.cvg", parts[1]);
  read_in_block([&](MESH_2D_FV& b) { b.watched_borders.read_convergence_borders_2d(borders, b); });
  const std::string vector_file = write_scratch_file("case.vec", parts[3]);
  const std::string global =
      write_scratch_file("case.convg", "'" + vector_file + "'\n" + std::string(parts[2]));
  read_in_block([&](MESH_2D_FV& b) { b.read_global_convergence_nodes_init(global); });
}

// A vector file of one zone holding the square (1, 1)-(3, 3), as the vector writer lays it out.
std::string square_zone_file() {
  ZONES set;
  auto* zone = new ZONE;
  set.zones.add_zone_to_list(zone);
  zone->vectors.add_vector_to_list(new_rectangle_vector(1.0, 1.0, 3.0, 3.0));
  const std::string path = scratch_folder() + "seed.vec";
  set.write_zones_file(path);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> fuzz_seeds() {
  const std::string zone = square_zone_file();
  return {
      join_parts({"2\n1.5 1.5 1\n3.5, 2.5, 2\n", "2\n2\n2 2 2\n5 3 2\n1\n3 2 1\n", "15.0\n2\n1e-6\n",
                  zone}),
      join_parts({"0\n", "1\n0\n", "0\n1\n0\n", "10 -5\n2\nfirst\n0\nsecond\n0\n"}),
      join_parts({"1\n2.5 2.5 3\n", "1\n1\n1 1 2\n", "1e30\n1\n-1\n", zone}),
  };
}

}  // namespace nolt::fuzz
