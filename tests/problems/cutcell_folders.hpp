#pragma once
// The pieces of the cut-cell folders of the channel and basin cases: their keys, their
// polygons and the water their computed cells hold.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/borders_pure_water.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "../simulation_folder.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::problems {

// The long runs: NOLT_LONG_RUNS=1 (the tests of the label "long") runs every row of a sweep for
// its full number of steps; the suite runs some of the rows, for fewer steps.
inline bool long_runs() {
  const char* s = std::getenv("NOLT_LONG_RUNS");
  return s != nullptr && std::string(s) == "1";
}
inline int32_t run_steps(int32_t full, int32_t suite) { return long_runs() ? full : suite; }

// The number of places at which two runs' values differ in their bits (all when their counts
// differ).
inline size_t differing_bits(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size());
  size_t differ = 0;
  for (size_t k = 0; k < a.size(); ++k) differ += std::memcmp(&a[k], &b[k], sizeof(double)) != 0;
  return differ;
}

// The keys of the cut-cell folders: two stages, results never due, cut sides from the vector
// file with open lengths, small cells below 0.3 of a cell merged into a neighbour or not.
inline std::vector<KEY> cut_cell_keys(bool merging) {
  return {{"Time", "Maximum iteration", 10000000, true},
          {"Time", "Maximum time", 1e9, false},
          {"Results", "Write type", 2, true},
          {"Results", "Write frequency", 1e9, false},
          {"Temporal scheme", "RK model", 2, true},
          {"Cutcell Method", "Cutcell border", 1, true},
          {"Cutcell Method", "Cutcell node", 0, true},
          {"Cutcell Method", "Minimum porosity", 0.3, false},
          {"Cutcell Method", "Minimum conveyance porosity", 0.1, false},
          {"Cutcell Method", "Fusion des mailles en cutcell", merging ? 1.0 : 0.0, true},
          {"Numerical Sheme", "Impervious treatment", 1.0, false}};
}

using POLYGON_POINTS = std::vector<std::array<double, 2>>;

// "cutcell.vec" of zones of closed polygons, each zone's domain outline first
// (counter-clockwise), its obstacles after it (clockwise). `reversed` lists every polygon the
// other way round from the same first vertex, as a user who draws it the other way would.
inline void write_cutcell_zones(const std::string& dir,
                                const std::vector<std::vector<POLYGON_POINTS>>& zones,
                                bool reversed = false) {
  ZONES vectors;
  for (const std::vector<POLYGON_POINTS>& polygons : zones) {
    auto* zone = new ZONE;
    vectors.zones.add_zone_to_list(zone);
    for (const POLYGON_POINTS& points : polygons) {
      POLYGON_POINTS ring = points;
      ring.push_back(points[0]);
      if (reversed) std::reverse(ring.begin(), ring.end());
      auto* v = new VECTOR;
      for (const auto& [x, y] : ring) v->add_point_to_vector(x, y);
      v->closed = true;
      zone->vectors.add_vector_to_list(v);
    }
  }
  vectors.write_zones_file(dir + "cutcell.vec");
}

// "cutcell.vec" of one zone of closed polygons.
inline void write_cutcell_polygons(const std::string& dir,
                                   const std::vector<POLYGON_POINTS>& polygons,
                                   bool reversed = false) {
  write_cutcell_zones(dir, {polygons}, reversed);
}

// The water of the computed cells that `take` takes (their area, with the shares of the cells
// merged into them, times their depth).
inline double cells_volume(BLOCKS_2D_FV_PW& block,
                           const std::function<bool(const NODE_2D_PURE_WATER&)>& take) {
  double v = 0.0;
  for (int32_t k = 1; k <= block.node_count; ++k) {
    const NODE_2D_PURE_WATER& n = *block.block_nodes(k);
    if (n.used && take(n)) v += n.area() * n.values().previous(2);
  }
  return v;
}

// The borders of the computed cells, the parts of a multiple border each on its own.
inline std::set<const BORDER_FV_2D*> computed_borders(BLOCKS_2D_FV_PW& block) {
  std::set<const BORDER_FV_2D*> borders;
  for (int32_t k = 1; k <= block.node_count; ++k) {
    const NODE_2D_PURE_WATER& n = *block.block_nodes(k);
    if (!n.used) continue;
    for (const BORDER_FV_2D* b : {n.left_border(), n.right_border(), n.down_border(), n.up_border()}) {
      if (b == nullptr) continue;
      if (!b->multiple) {
        borders.insert(b);
        continue;
      }
      const auto& m = static_cast<const MULTIPLE_BORDER_2D_FV&>(*b);
      for (int32_t p = 1; p <= m.component_count; ++p) borders.insert(m.components(p));
    }
  }
  return borders;
}

// A box of nx x ny cells of 1 m (the grid's ring inactive) whose cut-cell outlines are the
// zones of `zones`, a flat bed, its depth given cell by cell, its small cut cells merged or
// not, no condition, the keys of `changed` in place of those of the cut-cell folders, Manning's
// n `manning`, the polygons listed the other way round when `reversed`; set up and ready to run.
inline std::unique_ptr<BLOCKS_2D_FV_PW> zoned_box(
    const std::string& name, bool merging, int32_t nx, int32_t ny,
    const std::vector<std::vector<POLYGON_POINTS>>& zones,
    const std::function<float(int32_t, int32_t)>& depth, const std::vector<KEY>& changed = {},
    bool reversed = false, float manning = 0.02f) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  std::filesystem::remove_all(dir);
  const GRID g{nx + 2, ny + 2};
  write_folder(
      dir, [](int32_t, int32_t) { return 0.0f; },
      [&](int32_t i, int32_t j) { return inner(i, j, g) ? depth(i, j) : 0.0f; },
      with_changed_keys(cut_cell_keys(merging), changed), g);
  grid_array([&](int32_t, int32_t) { return manning; }, g).write_array_within_size(dir + "simul.frot");
  write_cutcell_zones(dir, zones, reversed);
  test::write_file(dir + "simul.cl", "0\n");
  auto block = initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
  block->prepare_time_loop();
  return block;
}

// A walled box of nx x ny cells of 1 m (the domain [1, nx + 1] x [1, ny + 1], the outline of
// "cutcell.vec") around one obstacle, as zoned_box.
inline std::unique_ptr<BLOCKS_2D_FV_PW> walled_box(
    const std::string& name, bool merging, int32_t nx, int32_t ny, const POLYGON_POINTS& obstacle,
    const std::function<float(int32_t, int32_t)>& depth, const std::vector<KEY>& changed = {},
    bool reversed = false, float manning = 0.02f) {
  const double x1 = nx + 1.0, y1 = ny + 1.0;
  return zoned_box(name, merging, nx, ny, {{{{1.0, 1.0}, {x1, 1.0}, {x1, y1}, {1.0, y1}}, obstacle}},
                   depth, changed, reversed, manning);
}

}  // namespace nolt::problems
