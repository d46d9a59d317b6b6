// The water of a block computed from its stored result files as docs/simulation_2d.md says: the
// sum over the stored cells of their depth times their area, the area of a cell of a cut-cell
// block being its open area in the storage-porosity file ("_storageporosity.nap").
//
// - A dam break in a walled basin past a building turned by 50 degrees, cut out of the grid by
//   "cutcell.vec", at every place of a grid of 1/4 m, its small cut cells merged into their
//   neighbours: the cells that took a small cell count its area, and the small cell is stored
//   with their depth. Every stored step gives the basin's water (kept by the model to
//   round-off) within 1e-6. Before, the small cells' water was missing from the files (up to
//   0.8 % of the basin's).
// - A macro-cell dam break over bumps of the fine bed that stand above the water: a macro cell
//   stores its volume, and its mean depth is that of its wet part only. Every stored step gives
//   the cells' volumes within 1e-6.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "results/set_2d/nolt_results.hpp"
#include "../simulation_folder.hpp"
#include "cutcell_folders.hpp"
#include "macro_problem.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

// The water of every stored step of the result set `name`: depth times area over the stored
// cells, the area of cell (i, j) `area(i, j)`.
std::vector<double> stored_volumes(const std::string& name,
                                   const std::function<double(int32_t, int32_t)>& area) {
  NOLT_RESULTS reader;
  reader.name = name;
  reader.read_result_header();
  const int32_t steps = reader.count_result_steps();
  std::vector<double> volumes;
  for (int32_t n = 1; n <= steps; ++n) {
    reader.read_result_step(n);
    NOLT_RESULT_BLOCK& stored = reader.current.blocks(1);
    stored.read_csr_structure();
    reader.read_code = result_code_depth;
    stored.read_block_step_values();
    double v = 0.0;
    for (int32_t j = 1; j <= stored.ny; ++j)
      for (int32_t i = 1; i <= stored.nx; ++i) v += double(stored.array_sng_1(i, j)) * area(i, j);
    volumes.push_back(v);
  }
  return volumes;
}

// The water the model counts: open area (with the shares of the small cells merged into a
// cell) times depth over the computed cells.
double model_volume(const MESH_2D_FV& block) {
  double v = 0.0;
  for (int32_t k = 1; k <= block.node_count; ++k) {
    const NODE_2D_PURE_WATER& n = *block.block_nodes(k);
    if (n.used) v += n.area() * n.values().previous(unknown_depth);
  }
  return v;
}

struct BUILDING_RUN {
  double start = 0.0, end = 0.0;  // the model's water
  std::vector<double> stored;     // the files' water, step by step
  int32_t small_cells = 0;
};

// A walled basin of 12 x 8 cells of 1 m ([1, 13] x [1, 9]) around a building of 4 x 1.6 m
// centred at (cx, cy) and turned by 50 degrees, water 1.0 m deep west of x = 5 and 0.4 m east
// of it, 20 s stored every 2 s in single precision.
BUILDING_RUN building_dam_break(double cx, double cy, bool merging) {
  const std::string dir = (test::temp_dir() / "building_results").string() + "/";
  std::filesystem::remove_all(dir);
  const GRID g{14, 10};
  write_folder(
      dir, [](int32_t, int32_t) { return 0.0f; },
      [&](int32_t i, int32_t j) { return inner(i, j, g) ? (i - 0.5 < 5.0 ? 1.0f : 0.4f) : 0.0f; },
      {{"Time", "Maximum iteration", 10000000, true},
       {"Time", "Maximum time", 20.0, false},
       {"Results", "Write type", 2, true},
       {"Results", "Write frequency", 2.0, false},
       {"Results", "Write last result", 1, true},
       {"Temporal scheme", "RK model", 2, true},
       {"Cutcell Method", "Cutcell border", 1, true},
       {"Cutcell Method", "Cutcell node", 0, true},
       {"Cutcell Method", "Minimum porosity", 0.3, false},
       {"Cutcell Method", "Minimum conveyance porosity", 0.1, false},
       {"Cutcell Method", "Fusion des mailles en cutcell", merging ? 1.0 : 0.0, true}},
      g);
  grid_array([](int32_t, int32_t) { return 0.02f; }, g).write_array_within_size(dir + "simul.frot");
  const double a = 50.0 * M_PI / 180.0;
  POLYGON_POINTS building;  // clockwise: an obstacle
  for (const auto& [u, v] : POLYGON_POINTS{{-2.0, -0.8}, {-2.0, 0.8}, {2.0, 0.8}, {2.0, -0.8}})
    building.push_back(
        {cx + u * std::cos(a) - v * std::sin(a), cy + u * std::sin(a) + v * std::cos(a)});
  write_cutcell_polygons(dir,
                         {{{1.0, 1.0}, {13.0, 1.0}, {13.0, 9.0}, {1.0, 9.0}}, building});
  test::write_file(dir + "simul.cl", "0\n");

  BUILDING_RUN r;
  {
    ConsoleCapture quiet;
    auto block = initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
    r.start = model_volume(*block);
    block->deallocate_mesh_2d_fv();
  }
  {
    ConsoleCapture quiet;
    run_simulation_folder(dir, "simul", block_type_wet_and_dry, 20, [&](const MESH_2D_FV& b) {
      r.end = model_volume(b);
      r.small_cells = b.small_cutcell_nodes.count;
    });
  }
  NOLT_REAL_2D open_area;
  open_area.read_array(dir + "simul_storageporosity.nap");
  r.stored = stored_volumes(dir + "bloc1", [&](int32_t i, int32_t j) {
    return double(open_area.values(i, j));
  });
  return r;
}

TEST(CutCellResults, VolumeFromTheFiles) {
  // The building at every place of a grid of 1/4 m over [4, 9] x [3, 6] where it stands inside
  // the basin, its small cut cells merged, and at one place unmerged.
  const double a = 50.0 * M_PI / 180.0;
  const double ex = 2.0 * std::cos(a) + 0.8 * std::sin(a);  // half its extent along x
  const double ey = 2.0 * std::sin(a) + 0.8 * std::cos(a);
  struct PLACE {
    double cx, cy;
    bool merging;
  };
  std::vector<PLACE> places{{7.3, 5.2, false}};
  for (int32_t i = 0; i <= 20; ++i) {
    for (int32_t j = 0; j <= 12; ++j) {
      const double cx = 4.0 + 0.25 * i, cy = 3.0 + 0.25 * j;
      if (cx - ex > 1.0 && cx + ex < 13.0 && cy - ey > 1.0 && cy + ey < 9.0)
        places.push_back({cx, cy, true});
    }
  }
  ASSERT_GT(places.size(), 40u);
  int32_t with_small_cells = 0;
  for (const PLACE& p : places) {
    SCOPED_TRACE("building at (" + std::to_string(p.cx) + ", " + std::to_string(p.cy) + ")" +
                 (p.merging ? "" : " unmerged"));
    const BUILDING_RUN r = building_dam_break(p.cx, p.cy, p.merging);
    if (p.merging && r.small_cells > 0) ++with_small_cells;
    ASSERT_GT(r.start, 40.0);
    ASSERT_NEAR(r.end, r.start, 1e-10 * r.start);
    // The initial state, every 2 s and the last.
    ASSERT_GE(r.stored.size(), 11u);
    for (size_t n = 0; n < r.stored.size(); ++n)
      EXPECT_NEAR(r.stored[n], r.start, 1e-6 * r.start) << "stored step " << n + 1;
  }
  EXPECT_GE(with_small_cells, 10);

  // The macro cells: a dam break over the bumps, the water of the fine bed's low parts only.
  MACRO_SETUP s;
  s.folder = (test::temp_dir() / "macro_results").string();
  std::filesystem::remove_all(s.folder);
  s.nbx = 12;
  s.nby = 4;
  s.bed = bumps;
  s.level = [](double x, double) { return x < 4.0 ? 0.3 : 0.2; };
  s.stages = 2;
  MACRO_PROBLEM p(s);
  BLOCKS_2D_FV_PW& b = *p.block;
  b.output_directory = s.folder + "/";
  b.init_result_files_2d_fv();
  std::vector<double> volumes;
  for (int32_t n = 0; n < 5; ++n) {
    if (n > 0) p.run(40);
    b.write_results_2d_fv();
    volumes.push_back(p.volume());
  }
  const std::vector<double> stored =
      stored_volumes(b.output_directory + "bloc1", [&](int32_t, int32_t) { return b.dx * b.dy; });
  ASSERT_EQ(stored.size(), volumes.size());
  ASSERT_GT(volumes[0], 0.0);
  for (size_t n = 0; n < stored.size(); ++n)
    EXPECT_NEAR(stored[n], volumes[n], 1e-6 * volumes[n]) << "stored step " << n + 1;
}

}  // namespace
}  // namespace nolt::problems
