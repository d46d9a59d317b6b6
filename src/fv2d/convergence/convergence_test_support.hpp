#pragma once
// A meshed pure-water block drawn as mask rows for the tests of the watched cells and sections:
// cells and borders made by the mesher, unknowns set by hand at their current level; and the
// polygons of a zone given as rectangles.

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/cells/cell_numbers.hpp"
#include "fv2d/mesher/mesher_test_support.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::convergence_test {

struct WATCHED_BLOCK {
  // The grid and mask of the rows (top row first; the outer ring must be inactive), cells of
  // dx x dy from (0, 0); its files under "block" in a folder of its own.
  explicit WATCHED_BLOCK(const std::vector<std::string>& rows, double dx = 1.0, double dy = 1.0) {
    dir = (test::temp_dir() / "block_files").string() + "/";
    std::filesystem::create_directories(dir);
    b.directory = dir;
    b.simulation_path = dir + "block";
    b.simulation_type = 6;  // pure water
    b.impose_model_parameters();
    set_block_mask(b, rows, dx, dy);
    b.mesher_2D_FV();
    b.end_time = 1e6;
  }
  NODE_2D_PURE_WATER& cell(int32_t i, int32_t j) {
    return *b.block_nodes(CELL_NUMBERS(b.node_numbers, b).get(i, j));
  }
  // Unknown k of cell (i, j) at its current level, and at the level the step is making.
  void set(int32_t i, int32_t j, int32_t k, double v) { cell(i, j).values().previous(k) = v; }
  void set_next(int32_t i, int32_t j, int32_t k, double v) { cell(i, j).values().next(k) = v; }
  // Every cell of the block among the computed cells.
  void compute_every_cell() {
    b.computed_nodes.init_list_of_nodes_2d_fv();
    for (int32_t k = 1; k <= b.node_count; ++k) b.computed_nodes.add_node_to_list_2d_fv(*b.block_nodes(k));
    b.nb_computed_nodes = b.computed_nodes.count;
  }
  std::string file(const std::string& extension) const { return b.simulation_path + extension; }

  BLOCKS_2D_FV_PW b;
  std::string dir;
};

// A zone whose polygons are the rectangles (x1, y1, x2, y2), each closed.
inline std::unique_ptr<ZONE> rectangles_zone(const std::vector<std::array<double, 4>>& rectangles) {
  auto zone = std::make_unique<ZONE>();
  for (const auto& [x1, y1, x2, y2] : rectangles) {
    zone->vectors.add_vector_to_list(new_rectangle_vector(x1, y1, x2, y2));
  }
  return zone;
}

// A vector of the points, in order.
inline std::unique_ptr<VECTOR> points_vector(const std::vector<std::array<double, 2>>& points) {
  auto v = std::make_unique<VECTOR>();
  for (const auto& [x, y] : points) v->add_point_to_vector(x, y);
  return v;
}

}  // namespace nolt::convergence_test
