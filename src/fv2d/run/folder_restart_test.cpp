// A folder that restarts from the result set of an earlier run of the same grid: a wet-bed dam
// break run for 10 steps, then 10 more from its stored last step (double precision), ends as
// the same dam break run for 20 steps in one go, to the last bit, wherever the grid lies and
// whatever its cell size, and on cut cells whichever way their outline is drawn. A grid that
// is not the stored one stops, naming both. A block set up by its own initialisation, as the
// launcher sets up its instances, restarts as well.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arrays/family/nolt_array.hpp"
#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "core/params/generic_parameters.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

constexpr int32_t nx = 12;
constexpr int32_t ny = 6;

// Where the grid lies: origin, translation and square cells of `dx`.
struct PLACE {
  const char* name;
  double x0, y0, tx, ty, dx;
};

bool inside(int32_t i, int32_t j) { return i > 1 && i < nx && j > 1 && j < ny; }

void write_grid(const std::string& file, const PLACE& p, int32_t cells_x,
                const std::function<float(int32_t, int32_t)>& f) {
  HEADER_NOLT_ARRAY h;
  h.nbx = cells_x;
  h.nby = ny;
  h.dx = p.dx;
  h.dy = p.dx;
  h.origx = p.x0;
  h.origy = p.y0;
  h.translx = p.tx;
  h.transly = p.ty;
  NOLT_REAL_2D a;
  a.init_from_header_real_2d(h);
  for (int32_t j = 1; j <= ny; ++j)
    for (int32_t i = 1; i <= cells_x; ++i) a.values(i, j) = f(i, j);
  a.write_array_within_size(file);
}

using OUTLINE = std::vector<std::array<double, 2>>;

// The folder "simul": `steps` steps of one stage from `start` s, results in double precision,
// the last step stored; the depths of `depth` inside the ring of inactive cells. With an
// outline, the cut cells of that polygon ("cutcell.vec"), small cells merged.
void write_folder(const std::string& dir, const PLACE& p, int32_t steps, double start,
                  const std::function<float(int32_t, int32_t)>& depth, int32_t cells_x = nx,
                  const OUTLINE& outline = {}) {
  fs::create_directories(dir);
  DYNAMIC_LIST_OF_GROUP keys;
  keys.init_parameter_groups();
  const auto integer = [&](const char* group, const char* key, int32_t v) {
    keys.add_group(group);
    keys.add_integer_parameter(v, key);
  };
  const auto real = [&](const char* group, const char* key, double v) {
    keys.add_group(group);
    keys.add_double_parameter(v, key);
  };
  integer("Time", "Maximum iteration", steps);
  real("Time", "Maximum time", 1e6);
  real("Time", "Start Time", start);
  integer("Time", "Variable time step", 1);
  real("Results", "Write frequency", 5);
  integer("Results", "Write type", 1);
  integer("Results", "Write last result", 1);
  integer("Results", "Precision", 8);
  integer("Temporal scheme", "RK model", 1);
  real("Temporal scheme", "Courant Number", 0.25);
  integer("Spatial scheme", "Reconstruction", 1);
  integer("Source Terms", "Friction Law", 3);
  integer("Verbosity", "Code Verbosity", 0);
  integer("Verbosity", "Use time counter", 0);
  if (!outline.empty()) {
    integer("Cutcell Method", "Cutcell border", 1);
    integer("Cutcell Method", "Cutcell node", 0);
    real("Cutcell Method", "Minimum porosity", 0.3);
    real("Cutcell Method", "Minimum conveyance porosity", 0.1);
    integer("Cutcell Method", "Fusion des mailles en cutcell", 1);
    ZONES vectors;
    auto* zone = new ZONE;
    vectors.zones.add_zone_to_list(zone);
    auto* v = new VECTOR;
    for (const auto& [x, y] : outline) v->add_point_to_vector(x, y);
    v->add_point_to_vector(outline[0][0], outline[0][1]);
    v->closed = true;
    zone->vectors.add_vector_to_list(v);
    vectors.write_zones_file(dir + "cutcell.vec");
    test::write_file(dir + "simul.cl", "0\n");
  }
  keys.write_parameters_to_file(dir + "simul.param");
  write_grid(dir + "simul.nap", p, cells_x,
             [](int32_t i, int32_t j) { return inside(i, j) ? 1.0f : 0.0f; });
  write_grid(dir + "simul.top", p, cells_x, [](int32_t, int32_t) { return 0.0f; });
  write_grid(dir + "simul.hbin", p, cells_x,
             [&](int32_t i, int32_t j) { return inside(i, j) ? depth(i, j) : 0.0f; });
}

float dam_break(int32_t i, int32_t) { return i <= 6 ? 2.0f : 1.0f; }
float dry(int32_t, int32_t) { return 0.0f; }

// The dam break, or no water when the folder restarts.
void write_dam_break(const std::string& dir, const PLACE& p, int32_t steps, double start,
                     bool with_depth, int32_t cells_x = nx) {
  write_folder(dir, p, steps, start, with_depth ? dam_break : dry, cells_x);
}

void ask_restart(const std::string& dir, const std::string& from) {
  test::write_file(dir + "simul.scen",
                   " Initialisation from simul :\nInitialisation from prev simul\t.true.\n"
                   "Simul filename\tsimul\nSimul directory\t" + from + "\n");
}

// Depth and unit discharges of every cell at the current level.
std::vector<double> cell_states(const MESH_2D_FV& b) {
  std::vector<double> v;
  for (int32_t k = 1; k <= b.node_count; ++k)
    for (int32_t u : {unknown_depth, unknown_qx, unknown_qy})
      v.push_back(b.block_nodes(k)->values().previous(u));
  return v;
}

struct END {
  std::vector<double> h, qx, qy;
  std::vector<bool> wet;
  int32_t iteration = 0;
  double time = 0.0;
  std::string stop;
};

END run(const std::string& dir) {
  END e;
  ConsoleCapture quiet;
  try {
    run_simulation_folder(dir, "simul", block_type_wet_and_dry, 20, [&](const MESH_2D_FV& b) {
      for (int32_t k = 1; k <= b.node_count; ++k) {
        const NODE_2D_PURE_WATER& c = *b.block_nodes(k);
        e.h.push_back(c.values().previous(unknown_depth));
        e.qx.push_back(c.values().previous(unknown_qx));
        e.qy.push_back(c.values().previous(unknown_qy));
        e.wet.push_back(c.wet);
      }
      e.iteration = b.iteration;
      e.time = b.current_time;
    });
  } catch (const ProcessStop& s) {
    e.stop = s.message();
  }
  return e;
}

// Far from 0 or on small cells, the single-precision origin the set keeps is off the grid's
// own by more than a hundred-thousandth of a cell; a cell size of more than four decimals
// reads back rounded to four.
TEST(FolderRestartGrid, TheRunRestartedFromItsStoredStepEndsAsTheRunContinued) {
  const PLACE places[] = {
      {"at the origin", 0.0, 0.0, 0.0, 0.0, 1.0},
      {"south-west of the origin", -7.25, -3.5, 0.0, 0.0, 1.0},
      {"far from the origin", 123456.7, 98765.3, 0.0, 0.0, 1.0},
      {"far from the origin, fine cells", 152345.3, 121234.7, 0.0, 0.0, 0.1},
      {"far west and south", -152345.3, -121234.7, 0.0, 0.0, 2.5},
      {"translated", 12.3, 45.6, 152345.3, 121234.7, 1.0},
      {"millimetre cells", 0.3, 0.7, 0.0, 0.0, 1e-3},
      {"cells of six decimals", 0.3, 0.7, 0.0, 0.0, 0.123456},
  };
  for (const PLACE& p : places) {
    SCOPED_TRACE(p.name);
    const std::string root =
        (test::temp_dir() / "folder_restart" / std::to_string(&p - places)).string() + "/";
    fs::remove_all(root);
    write_dam_break(root + "whole/", p, 20, 0.0, true);
    write_dam_break(root + "first/", p, 10, 0.0, true);
    const END whole = run(root + "whole/");
    const END first = run(root + "first/");
    ASSERT_EQ(whole.stop, "");
    ASSERT_EQ(first.stop, "");
    ASSERT_EQ(first.iteration, 10);
    write_dam_break(root + "second/", p, 10, first.time, false);
    ask_restart(root + "second/", root + "first/");
    const END second = run(root + "second/");
    ASSERT_EQ(second.stop, "");
    EXPECT_EQ(second.iteration, 10);
    EXPECT_EQ(second.time, whole.time);
    EXPECT_EQ(second.h, whole.h);
    EXPECT_EQ(second.qx, whole.qx);
    EXPECT_EQ(second.qy, whole.qy);
    EXPECT_EQ(second.wet, whole.wet);
    // The dam has broken: the restart did not start from still water.
    EXPECT_NE(whole.h, first.h);
  }
}

TEST(FolderRestartGrid, AGridThatIsNotTheStoredOneStops) {
  const PLACE stored{"stored", 123456.7, 98765.3, 0.0, 0.0, 1.0};
  const std::string root = (test::temp_dir() / "folder_restart_other_grid").string() + "/";
  fs::remove_all(root);
  write_dam_break(root + "first/", stored, 10, 0.0, true);
  ASSERT_EQ(run(root + "first/").stop, "");
  struct CASE {
    const char* what;
    PLACE p;
    int32_t cells_x;
    const char* grid;  // the restarting folder's grid, as the message gives it
  };
  const CASE cases[] = {
      {"half a cell east", {"", 123457.2, 98765.3, 0.0, 0.0, 1.0}, nx,
       "12 x 6 cells of 1 x 1 from (123457.2, 98765.3)"},
      {"two more columns", stored, nx + 2, "14 x 6 cells of 1 x 1 from (123456.7, 98765.3)"},
      {"finer cells", {"", 123456.7, 98765.3, 0.0, 0.0, 0.5}, nx,
       "12 x 6 cells of 0.5 x 0.5 from (123456.7, 98765.3)"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string dir = root + "case_" + std::to_string(&c - cases) + "/";
    write_dam_break(dir, c.p, 10, 1.0, false, c.cells_x);
    ask_restart(dir, root + "first/");
    const std::string stop = run(dir).stop;
    EXPECT_NE(stop.find("of the previous simulation " + root + "first/simul lies on a grid of "
                        "12 x 6 cells of 1 x 1 from (123456.7"),
              std::string::npos)
        << stop;
    EXPECT_NE(stop.find("not on the grid of the mask of " + dir + "simul (" + c.grid + ")"),
              std::string::npos)
        << stop;
  }
}

// Cut cells of a tilted outline, small cells merged, drawn counter-clockwise and clockwise:
// the dam break and a lake at rest restarted from their stored step end, cell by cell and wet
// mark by wet mark, as the runs continued, and both drawings give the same run.
TEST(FolderRestartGrid, CutCellsDrawnEitherWayRestartAsTheRunContinued) {
  const PLACE p{"", 0.0, 0.0, 0.0, 0.0, 1.0};
  const OUTLINE tilted = {{1.3, 1.2}, {10.7, 1.6}, {10.9, 4.7}, {1.1, 4.4}};
  const OUTLINE reversed(tilted.rbegin(), tilted.rend());
  const auto lake = [](int32_t, int32_t) { return 1.0f; };
  struct CASE {
    const char* name;
    const OUTLINE* outline;
    std::function<float(int32_t, int32_t)> depth;
  };
  const CASE cases[] = {{"dam break, counter-clockwise", &tilted, dam_break},
                        {"dam break, clockwise", &reversed, dam_break},
                        {"lake, counter-clockwise", &tilted, lake},
                        {"lake, clockwise", &reversed, lake}};
  std::vector<END> ends;
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string root = (test::temp_dir() / "folder_restart_cut" /
                              std::to_string(&c - cases)).string() + "/";
    fs::remove_all(root);
    write_folder(root + "whole/", p, 20, 0.0, c.depth, nx, *c.outline);
    write_folder(root + "first/", p, 10, 0.0, c.depth, nx, *c.outline);
    const END whole = run(root + "whole/");
    const END first = run(root + "first/");
    ASSERT_EQ(whole.stop, "");
    ASSERT_EQ(first.stop, "");
    write_folder(root + "second/", p, 10, first.time, dry, nx, *c.outline);
    ask_restart(root + "second/", root + "first/");
    const END second = run(root + "second/");
    ASSERT_EQ(second.stop, "");
    EXPECT_EQ(second.time, whole.time);
    ASSERT_EQ(second.h.size(), whole.h.size());
    int32_t wet = 0;
    for (size_t k = 0; k < whole.h.size(); ++k) {
      EXPECT_EQ(second.wet[k], whole.wet[k]) << k;
      // A cell outside the outline, never computed, keeps what its file gave it.
      if (!whole.wet[k]) continue;
      ++wet;
      EXPECT_EQ(second.h[k], whole.h[k]) << k;
      EXPECT_EQ(second.qx[k], whole.qx[k]) << k;
      EXPECT_EQ(second.qy[k], whole.qy[k]) << k;
    }
    EXPECT_GT(wet, 20);
    ends.push_back(whole);
  }
  EXPECT_EQ(ends[0].h, ends[1].h);
  EXPECT_EQ(ends[2].h, ends[3].h);
}

// The launcher and the tuner set a block up through its initialisation alone, without the
// folder's run: the restart its scenario asks for is still taken, where the block started dry
// from the folder's own depth file.
TEST(FolderRestartGrid, ABlockSetUpByItsInitialisationTakesTheRestart) {
  const PLACE p{"", 0.0, 0.0, 0.0, 0.0, 1.0};
  const std::string root = (test::temp_dir() / "folder_restart_instance").string() + "/";
  fs::remove_all(root);
  write_dam_break(root + "first/", p, 10, 0.0, true);
  std::vector<double> stored;
  double time = 0.0;
  {
    ConsoleCapture quiet;
    run_simulation_folder(root + "first/", "simul", block_type_wet_and_dry, 20,
                          [&](const MESH_2D_FV& b) {
                            stored = cell_states(b);
                            time = b.current_time;
                          });
  }
  write_dam_break(root + "second/", p, 10, time, false);
  ask_restart(root + "second/", root + "first/");
  ConsoleCapture quiet;
  BLOCKS_2D_FV_PW_WETANDDRY instance;
  set_block_model_code(instance, 20);
  instance.set_simulation_paths(root + "second/", "simul");
  instance.initialise_model();
  instance.impose_model_parameters();
  EXPECT_EQ(instance.current_time, time);
  EXPECT_EQ(cell_states(instance), stored);
  const std::unique_ptr<BLOCKS_2D_FV_PW> folder =
      initialise_simulation_folder(root + "second/", "simul", block_type_wet_and_dry, 20);
  EXPECT_EQ(cell_states(*folder), stored);
  instance.close_simulation_logs();
  folder->close_simulation_logs();
}

}  // namespace
}  // namespace nolt
