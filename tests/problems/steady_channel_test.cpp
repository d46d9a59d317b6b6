// Uniform flow down a straight channel, run from its simulation folder until the flow is
// steady.
//
// A rectangular channel of bed slope S and Manning coefficient n carries the unit discharge q
// imposed on its west end; its east end holds the normal depth. The steady state is uniform
// flow: friction balances the slope, S = n^2 q^2 / h^(10/3), so everywhere
//   h = hn = (n q / sqrt(S))^(3/5),   |q| = q,   level = bed + hn.
// The scheme's bed-slope and friction terms hold a uniform flow only to O(S dx / hn) (here
// 8e-4), within the 1e-3 the depths are checked to.
// The run starts from still water of the normal depth, so the inflow has to travel down the
// channel and the waves it raises have to die away before the flow is steady.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/console/console.hpp"
#include "fv2d/block/block_classes.hpp"
#include "fv2d/convergence/convergence_nodes.hpp"
#include "fv2d/kernels/step_kernels.hpp"
#include "fv2d/mesher/mesher_test_support.hpp"
#include "fv2d/run/simulation_run.hpp"
#include "channel_folder.hpp"
#include "test_support.hpp"
#include "vectors/model/vector_model.hpp"

namespace nolt::problems {
namespace {

constexpr int32_t length = 40;  // cells along x, 1 m each
constexpr int32_t width = 3;
constexpr double slope = 1e-3;
constexpr double manning = 0.03;
constexpr double unit_discharge = 1.5;  // m^2/s
constexpr double max_time = 3000.0;     // s
const double normal_depth = std::pow(manning * unit_discharge / std::sqrt(slope), 0.6);

const CHANNEL channel{length, width, slope, manning, unit_discharge, std::nullopt};

// The channel's folder: parameters, mask, bed, still water of the normal depth, roughness,
// the inflow on the west side of the first column and the normal depth on the east side of
// the last, and the watched cells. With `global_set` also the global convergence file over a
// polygon of 20 cells (code 2, threshold 1e-6). The run ends at `end` at the latest.
std::string write_channel(const std::string& name, bool global_set, double end = max_time) {
  const std::string dir = (test::temp_dir() / name).string() + "/";
  write_channel_folder(dir, channel, end);
  // Cells (11, 3) and (31, 2) of the grid watch their water level.
  test::write_file(dir + "simul.cvgn", "2\n10.5 2.5 1\n30.5 1.5 1\n");
  if (global_set) {
    // Columns 16 to 25 of rows 2 and 3: 20 cells, recorded every 30 s. The flow relaxes to
    // its steady state over about u / (2 g S) = 62 s, so a change below 1e-6 over 30 s leaves
    // the discharge within about 2e-6 of its steady value. The vector file's name is taken
    // from the current folder.
    ZONES vectors;
    auto* zone = new ZONE;
    vectors.zones.add_zone_to_list(zone);
    zone->vectors.add_vector_to_list(new_rectangle_vector(15.0, 1.0, 25.0, 3.0));
    vectors.write_zones_file("channel.vec");
    test::write_file(dir + "simul.convg", "channel.vec\n30.0\n2\n1e-6\n");
  }
  return dir;
}

struct END {
  double time = 0.0;
  int32_t iteration = 0;
  std::vector<double> watched_levels, watched_last_records, watched_depths;
  int32_t watched_records = 0;
  std::vector<double> global_norms, global_depths;
  std::vector<double> mean_changes;  // of the global tests, in order
  std::vector<double> test_times;
};

END run_channel(const std::string& dir) {
  END end;
  ConsoleCapture quiet;
  // 120 cells keep one thread busy: the runs take one, which a loaded machine gives them
  // without waits at the barriers of the step.
  ONE_THREAD one;
  run_simulation_folder(dir, "simul", block_type_wet_and_dry, 20, [&](const MESH_2D_FV& b) {
    end.time = b.current_time;
    end.iteration = b.iteration;
    const CONVERGENCE_NODES_2D& w = b.watched_nodes;
    for (int32_t i = 1; i <= w.node_count; ++i) {
      end.watched_levels.push_back(watched_cell_value(*w.cells(i), watched_water_level));
      end.watched_depths.push_back(current_cell_unknown(*w.cells(i), 2));
      end.watched_last_records.push_back(w.histories(i).top->value);
    }
    end.watched_records = w.node_count > 0 ? w.histories(1).count : 0;
    if (const CONVERGENCE_NODES_GLOBAL_2D* g = b.global_convergence_nodes.get()) {
      for (int32_t i = 1; i <= g->node_count; ++i) {
        end.global_norms.push_back(watched_cell_value(*g->cells(i), watched_discharge_norm));
        end.global_depths.push_back(current_cell_unknown(*g->cells(i), 2));
      }
      // Oldest first, the initial record left out.
      const STACK_VALUE* r = g->mean_change_history.top;
      for (int32_t k = 1; k <= g->mean_change_history.count; ++k) {
        r = r->next;
        if (k == 1) continue;
        end.mean_changes.push_back(r->value);
        end.test_times.push_back(r->time);
      }
    }
  });
  return end;
}

TEST(SteadyChannel, StopsAtTheFirstGlobalTestBelowItsThreshold) {
  ASSERT_NEAR(normal_depth, 1.2357, 1e-4);  // (0.03 x 1.5 / sqrt(0.001))^0.6
  const END end = run_channel(write_channel("channel", true));
  ASSERT_EQ(end.global_norms.size(), 20u);
  EXPECT_LT(end.time, max_time - 1.0);
  // The last global test stopped the loop, at its own iteration; every test before it found
  // a larger change.
  ASSERT_GE(end.mean_changes.size(), 2u);
  EXPECT_LT(end.mean_changes.back(), 1e-6);
  EXPECT_EQ(end.test_times.back(), end.time);
  for (size_t k = 0; k + 1 < end.mean_changes.size(); ++k) {
    EXPECT_GE(end.mean_changes[k], 1e-6) << "test " << k + 1 << " at " << end.test_times[k];
  }
  for (size_t k = 0; k < end.global_norms.size(); ++k) {
    EXPECT_TRUE(test::close(end.global_norms[k], unit_discharge, 0.0, 1e-5)) << "cell " << k + 1;
    EXPECT_TRUE(test::close(end.global_depths[k], normal_depth, 0.0, 1e-3)) << "cell " << k + 1;
  }
  // The watched cells: one record per step (the first one replacing the initial record, at
  // time 0), the last one the final water level, the depth the normal depth.
  ASSERT_EQ(end.watched_levels.size(), 2u);
  EXPECT_EQ(end.watched_records, end.iteration);
  for (size_t k = 0; k < 2; ++k) {
    // The last record was taken at the start of the last step, which changes the level by
    // far less than 1e-6 m.
    EXPECT_TRUE(test::close(end.watched_last_records[k], end.watched_levels[k], 1e-6, 0.0)) << k;
    EXPECT_TRUE(test::close(end.watched_depths[k], normal_depth, 0.0, 1e-3)) << k;
  }
}

TEST(SteadyChannel, WithoutGlobalSetRunsToMaximumTime) {
  const END end = run_channel(write_channel("channel_open", false, 300.0));
  EXPECT_TRUE(test::close(end.time, 300.0, 1e-9, 0.0));
  EXPECT_TRUE(end.mean_changes.empty());
  EXPECT_EQ(end.watched_records, end.iteration);
}

TEST(SteadyChannel, StopTestOneEndsAtTheFirstChangeBelowTheTolerance) {
  const std::string dir = write_channel("channel_change", false);
  constexpr double tolerance = 1e-9;
  const auto start = [&] {
    auto block = initialise_simulation_folder(dir, "simul", block_type_wet_and_dry, 20);
    block->stop_test = 1;
    block->tested_unknown = 3;  // the unit discharge along x
    block->change_tolerance = tolerance;
    // The loop tests before each step: a change above the tolerance lets the first step run.
    block->measured_change = 1.0;
    return block;
  };
  ConsoleCapture quiet;
  ONE_THREAD one;
  // Step by step: the first step whose mean change is below the tolerance.
  int32_t first = 0;
  {
    auto block = start();
    block->prepare_time_loop();
    while (first == 0 && block->current_time < max_time) {
      block->compute_one_time_step();
      if (tolerance > block->measured_change) first = block->iteration;
    }
    block->deallocate_mesh_2d_fv();
  }
  ASSERT_GT(first, 1);
  auto block = start();
  block->compute_model();
  EXPECT_EQ(block->iteration, first);
  EXPECT_LT(block->measured_change, tolerance);
  EXPECT_LT(block->current_time, max_time);
  block->deallocate_mesh_2d_fv();
}

}  // namespace
}  // namespace nolt::problems
