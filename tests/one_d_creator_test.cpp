// The simulation creator with the cross-section set installed as the libraries install it:
// the model geometry it writes is the cross-section set's own, and the river model runs on it.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>

#include "core/console/console.hpp"
#include "fv1d/creator/sections_file.hpp"
#include "fv1d/model/network_1d_fv_pw.hpp"
#include "fv1d/model/river_folder.hpp"
#include "geometry/sections/cross_sections.hpp"
#include "geometry/sections/cross_sections_test_support.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

namespace fs = std::filesystem;

// A position-value file of one value per segment of a single reach.
std::string per_segment(int32_t segments, double value) {
  std::ostringstream s;
  s.precision(17);
  s << segments << "\n";
  for (int32_t k = 1; k <= segments; ++k) s << "1 1 " << k << " " << value << "\n";
  return s.str();
}

// A creator folder with an axis of 300 m and two surveyed trapezoids: the creator's output
// equals what the cross-section set writes for the same inputs, file by file, and the river
// model read from that output holds a lake at rest (level 6 m over beds of 1 to 2 m, closed
// upstream, the level imposed downstream) over 400 steps.
TEST(SimulationCreator, WritesTheModelGeometry) {
  const fs::path work = fs::absolute("creator");
  fs::create_directories(work);
  const std::string axis = (work / "axis.vec").string();
  const std::string surveyed = (work / "surveyed.sxy").string();
  test::write_axis(axis, 300.0);
  test::write_sections(surveyed, {test::trapezoid(20, 1, 200, no_bank_value, 6.2),
                                  test::trapezoid(10, 2, 100, 3.5, 4.2)});
  const fs::path out = work / "out";
  test::write_file(work / "create_simul.txt",
                   "Dirs:\noutput_directory\t" + out.string() +
                       "\nFiles:\ngeneric_file\triver\nskeleton\t" + axis +
                       "\ncross_sections\t" + surveyed +
                       "\nAction:\ngenerate_tabular_values\t1\nexample_files\t0\n"
                       "Options:\ncurvi_Stepsize\t50.\ncurvi_delta\t0.0\nnb_rel_tv\t4\n"
                       "dz_min\t0.d0\nvertical_walls\t0.d0\n");
  ConsoleCapture quiet;
  install_creator_sections_file(&set_sections_file_of_default_set);
  {
    NETWORK_1D_FV_PW creator;
    creator.create_simul_1d_fv(work.string());
  }
  install_creator_sections_file(nullptr);
  const fs::path reference = work / "reference";
  fs::create_directories(reference);
  {
    CROSS_SECTIONS set;
    set.create_1d_geometry(reference.string(), "river", surveyed, axis, 50.0, 0.0, 4, 0.0, 0.0);
  }
  for (const char* extension : {".vecz", "_lengths.vecz", ".gtv", ".ptv", ".banks", ".sxy"}) {
    SCOPED_TRACE(extension);
    ASSERT_TRUE(fs::exists(out / (std::string("river") + extension)));
    EXPECT_EQ(test::read_file(out / (std::string("river") + extension)),
              test::read_file(reference / (std::string("river") + extension)));
  }
  for (int k = 1; k <= 6; ++k) {
    const std::string table = "tv_1_1_" + std::to_string(k) + ".tv";
    EXPECT_EQ(test::read_file(out / table), test::read_file(reference / table)) << table;
  }

  // The created simulation: the geometry above, with its run files beside it.
  test::RiverFolder f;
  f.folder = out;
  f.write_parameters(test::run_parameters(1e6, 1e9, 2, 0.4, 400));
  f.write(".rough", per_segment(6, 0.03));
  f.write(".zini", per_segment(6, 6.0));
  f.write(".qini", per_segment(6, 0.0));
  f.write_conditions({{1, 1, 99, 0.0}, {1, -1, 2, 6.0}});
  NETWORK_1D_FV_PW network;
  network.set_simulation_paths(out.string() + "/", "river");
  network.read_skeleton_vecz_1d();
  network.results_enabled = false;
  ASSERT_EQ(network.node_count, 6);
  network.compute_model_1d_fv();
  EXPECT_EQ(network.iteration, 400);
  EXPECT_GT(network.current_time, 0.0);
  for (int32_t i = 1; i <= network.node_count; ++i) {
    const NODE_1D_FV& node = *network.nodes(i);
    // Each node takes the four-column relation of its segment (depth, area, perimeter, width).
    EXPECT_EQ(node.section_kind, 3) << i;
    const double level = node.unknowns(1).start_value + *node.section_values(2);
    EXPECT_TRUE(test::close(level, 6.0, 1e-9, 0.0)) << "node " << i << " level " << level;
    EXPECT_TRUE(test::close(node.unknowns(3).start_value, 0.0, 1e-9, 0.0)) << "node " << i;
  }
}

}  // namespace
}  // namespace nolt
