// The locked cells of a 2D block ("lockedcells.vec" of its folder: closed polygons whose cells
// are kept out of the computation): a pure-water block of 12 x 10 cells of 1 m, its outer ring
// and one inner cell inactive, its mesh moved by a translation, a few cells wet, locks the
// cells of the file as the block's set-up does, then a second file on top of the first.

#include <string>
#include <vector>

#include "core/files/paths.hpp"
#include "core/text/text.hpp"
#include "fuzz/support/fuzz_support.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/mesher/mesher_test_support.hpp"

namespace nolt::fuzz {

void fuzz_one(std::string_view bytes) {
  const std::vector<std::string_view> parts = split_parts(bytes, 2);
  write_scratch_file("lockedcells.vec", parts[0]);
  const std::string second = write_scratch_file("more.vec", parts[1]);
  BLOCKS_2D_FV_PW block;
  block.verbose = false;
  block.directory = scratch_folder();
  block.simulation_path = scratch_folder() + "case";
  block.simulation_type = 6;
  block.model_code = 6;
  block.impose_model_parameters();
  std::vector<std::string> rows(10, ".1111111111.");
  rows.front() = rows.back() = "............";
  rows[4][5] = '.';
  set_block_mask(block, rows);
  block.translation.x = 1000.0;
  block.translation.y = -500.0;
  block.mesher_2D_FV();
  for (int32_t k = 1; k <= static_cast<int32_t>(block.block_nodes.size()); k += 3)
    if (block.block_nodes(k)) block.block_nodes(k)->values().previous(unknown_depth) = 0.5;
  block.lock_cells_from_vectors(join_path(block.directory, "lockedcells.vec"));
  block.lock_cells_from_vectors(second);
}

namespace {

std::string polygon(const std::vector<std::array<double, 2>>& p, bool closed = true) {
  std::string text = std::to_string(p.size() + (closed ? 1 : 0)) + "\n";
  for (size_t k = 0; k < p.size() + (closed ? 1 : 0); ++k)
    text += std::to_string(p[k % p.size()][0]) + " " + std::to_string(p[k % p.size()][1]) + "\n";
  return text +
         "           0,           1,           0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,           0,"
         "#FALSE#\n\"...\",           5,       0.000000,       0.000000,#FALSE#,#FALSE#,"
         "\"arial\",          10,           0,#FALSE#\n" +
         (closed ? "#TRUE#\n" : "#FALSE#\n");
}

}  // namespace

std::vector<std::string> fuzz_seeds() {
  // The vector files take the block's frame: the translation comes off their coordinates.
  const std::string square = polygon({{1002, -498}, {1006, -498}, {1006, -494}, {1002, -494}});
  const std::string bar = polygon({{1000, -495.5}, {1012, -495.5}, {1012, -495}, {1000, -495}});
  return {
      join_parts({"0 0\n1\nzone\n1\nsquare\n" + square, ""}),
      join_parts({"0 0\n2\nzone\n2\nsquare\n" + square + "bar\n" + bar + "other\n1\nline\n" +
                      polygon({{1001, -499}, {1011, -491}}, false),
                  "0 0\n1\nzone\n1\nall\n" +
                      polygon({{990, -510}, {1020, -510}, {1020, -480}, {990, -480}})}),
      join_parts({"0 0\n0\n", "0 0\n1\nzone\n0\n"}),
  };
}

}  // namespace nolt::fuzz
