// The time-loop, result and scheme settings of a 2D block exchanged as one record.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/block/mesh_2d_fv.hpp"
#include "fv2d/cells/nodes_pure_water.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "simulation_folder.hpp"
#include "test_support.hpp"

namespace nolt {
namespace {

std::unique_ptr<BLOCKS_2D_FV_PW> block_of(const std::string& tag, const std::vector<KEY>& keys) {
  const std::string dir = test::temp_dir().string() + "/time_settings_" + tag + "/";
  write_folder(dir, dam_break_bed, dam_break_depth, keys);
  ConsoleCapture quiet;
  return initialise_simulation_folder(dir, "simul", block_type_pure_water, 20);
}

std::vector<double> states_after_run(MESH_2D_FV& b) {
  ConsoleCapture quiet;
  b.prepare_time_loop();
  for (int32_t k = 0; k < 12; ++k) b.compute_one_time_step();
  std::vector<double> v;
  for (int32_t k = 1; k <= b.node_count; ++k) {
    const NODE_2D_PURE_WATER& c = *b.block_nodes(k);
    for (int32_t u : {unknown_depth, unknown_qx, unknown_qy}) v.push_back(c.values().previous(u));
  }
  v.push_back(b.current_time);
  return v;
}

TEST(TimeSettings, GetThenSetKeepsEverySettingAndTrimsTheWeights) {
  auto block = block_of("keep", {{"Temporal scheme", "RK model", 2, true},
                                 {"Temporal scheme", "Courant Number", 0.3, false},
                                 {"Limitations", "Maximum Froude", 7.5, false}});
  MESH_2D_FV& b = *block;
  // The default three-entry array with stage count 2.
  b.rk_coefficients.deallocate();
  b.rk_coefficients.allocate(3);
  b.rk_coefficients(1) = 0.5;
  b.rk_coefficients(2) = 0.5;
  b.rk_coefficients(3) = 0.25;
  TIME_SETTINGS_2D s;
  MESH_2D& mesh = b;
  mesh.get_result_settings(s);  // slot 57 of the block: the whole record
  EXPECT_EQ(s.rk_stage_count, 2);
  EXPECT_EQ(s.courant_number, 0.3);
  EXPECT_EQ(s.max_froude, 7.5);
  EXPECT_EQ(s.max_iteration, iterations);
  EXPECT_EQ(s.max_time, 1e6);
  EXPECT_EQ(s.write_frequency, write_every);
  EXPECT_EQ(s.write_type, 1);
  EXPECT_EQ(s.reconstruction, 1);
  EXPECT_EQ(s.rk_coefficients[2], 0.0);  // beyond the stage count: untouched
  mesh.set_result_settings(s);
  TIME_SETTINGS_2D t;
  b.get_time_settings_2d_fv(t);
  EXPECT_EQ(b.rk_coefficients.size(), 2);
  EXPECT_EQ(t.rk_coefficients, s.rk_coefficients);
  EXPECT_EQ(t.courant_number, s.courant_number);
  EXPECT_EQ(t.max_froude, s.max_froude);
  EXPECT_EQ(t.limiter, s.limiter);
  // 2 -> 3: the record's three weights.
  s.rk_stage_count = 3;
  s.rk_coefficients = {0.25, 0.25, 0.5};
  b.set_time_settings_2d_fv(s);
  ASSERT_EQ(b.rk_coefficients.size(), 3);
  EXPECT_EQ(b.rk_coefficients(3), 0.5);
  // None below 1; a count the record cannot carry stops.
  s.rk_stage_count = 0;
  b.set_time_settings_2d_fv(s);
  EXPECT_EQ(b.rk_coefficients.size(), 0);
  s.rk_stage_count = 4;
  ConsoleCapture quiet;
  EXPECT_THROW(b.set_time_settings_2d_fv(s), ProcessStop);
}

TEST(TimeSettings, SettingsGivenByRecordRunAsTheSameSettingsReadFromTheFile) {
  const std::vector<KEY> keys = {{"Temporal scheme", "RK model", 2, true},
                                 {"Temporal scheme", "Courant Number", 0.4, false},
                                 {"Limitations", "Maximum Froude", 3.0, false}};
  auto from_file = block_of("file", keys);
  TIME_SETTINGS_2D s;
  from_file->get_time_settings_2d_fv(s);
  auto by_record = block_of("record", {});
  ASSERT_NE(by_record->courant_number, 0.4);
  by_record->set_time_settings_2d_fv(s);
  const std::vector<double> a = states_after_run(*from_file);
  const std::vector<double> b = states_after_run(*by_record);
  ASSERT_EQ(a.size(), b.size());
  for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(a[k], b[k]) << k;
  // A different setting gives a different run.
  auto other = block_of("other", {});
  EXPECT_NE(states_after_run(*other), a);
}

}  // namespace
}  // namespace nolt
