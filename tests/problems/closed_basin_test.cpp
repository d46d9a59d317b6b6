// Water sloshing in a closed basin: the walls let nothing out, so the stored volume changes
// only by round-off on a wet bed, and, where cells dry and wet again, by the depths below
// 1e-10 that the cells reset to 0. With a variable infiltration zone the cells' volume changes
// by what the zone's record says it exchanged with the ground; with an exfiltration zone that
// drains it, by what the block counts as withdrawn by its sources, no depth falling below 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fv2d/structures/block_structures.hpp"
#include "fv2d/structures/variable_infiltration.hpp"
#include "mesh/root/infiltration_zones.hpp"

#include "problem_block.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

TEST(ClosedBasin, WetBedKeepsItsVolume) {
  for (int32_t stages : {1, 2}) {
    PROBLEM_SETUP setup;
    setup.folder = (test::temp_dir() / "closed_basin_wet").string();
    setup.nbx = 20;
    setup.nby = 12;
    setup.stages = stages;
    setup.manning = 0.02;
    setup.bed = [](double x, double y) { return 0.1 * std::sin(0.5 * x) * std::cos(0.4 * y); };
    // A tilted surface well above the bed: the water sloshes without drying anywhere.
    setup.level = [](double x, double y) {
      return 1.0 + 0.05 * (x - 10.0) / 10.0 + 0.02 * y / 12.0;
    };
    PROBLEM p(setup);
    const double v0 = p.volume();
    ASSERT_GT(v0, 0.0);
    double worst = 0.0;
    for (int k = 0; k < 10000; ++k) {
      p.step();
      worst = std::max(worst, std::fabs(p.volume() - v0) / v0);
    }
    EXPECT_LE(worst, 1e-12) << stages << " stages";
    // The water has moved.
    EXPECT_GT(std::fabs(p.unknown(3)[0]) + std::fabs(p.unknown(3)[100]), 0.0);
  }
}

TEST(ClosedBasin, DryingAndWettingChangeTheVolumeOnlyByResets) {
  // Cells that dried, over both runs: with two stages the borders of the slow sloshing damp
  // it, and within these steps the receding water leaves films above the reset depth.
  int dried = 0;
  for (int32_t stages : {1, 2}) {
    PROBLEM_SETUP setup;
    setup.folder = (test::temp_dir() / "closed_basin_beach").string();
    setup.nbx = 30;
    setup.nby = 8;
    setup.stages = stages;
    // A frictionless beach rising from x = 0 to x = 30 and water piled 1 m above the lake on
    // the deep side: the front runs up the beach, and cells dry and wet as it falls back (a
    // pile of 0.5 m leaves films above the reset depth within these steps, as the slow flow
    // of the falling water is damped).
    setup.bed = [](double x, double) { return 0.05 * x; };
    setup.level = [](double x, double) { return x < 8.0 ? 1.5 : 0.5; };
    PROBLEM p(setup);
    const double area = setup.dx * setup.dy;
    double v = p.volume();
    const double v0 = v;
    int wetted = 0;
    std::vector<double> before = p.unknown(2);
    for (int k = 0; k < 10000; ++k) {
      p.step();
      const std::vector<double> after = p.unknown(2);
      // Each dry cell may have dropped less than 1e-10 of depth in this step.
      int dry = 0;
      for (size_t c = 0; c < after.size(); ++c) {
        ASSERT_GE(after[c], 0.0) << "cell " << c << " at step " << k;
        dry += after[c] == 0.0;
        dried += before[c] > 0.0 && after[c] == 0.0;
        wetted += before[c] == 0.0 && after[c] > 0.0;
      }
      const double w = p.volume();
      ASSERT_LE(std::fabs(w - v), dry * 1e-10 * area + 1e-14 * v0) << "step " << k;
      ASSERT_LE(w, v + 1e-14 * v0) << "resets only remove water, step " << k;
      v = w;
      before = after;
    }
    EXPECT_GT(wetted, 0) << stages << " stages";
  }
  EXPECT_GT(dried, 0);
}

// The volumes a zone's record holds: the water it exchanged, step by step (m3, negative out).
double recorded_volume(const STACK& record) {
  double v = 0.0;
  const STACK_VALUE* r = record.top;
  for (int32_t k = 0; r != nullptr && k < record.count; ++k, r = r->next) v += r->value;
  return v;
}

TEST(ClosedBasin, VariableInfiltrationRecordsTheWaterItsCellsExchanged) {
  // A closed basin of 12 x 8 cells of 1 m over a bed rising 2 % along x, the water at 0.3 m
  // for x < 3 and 0.2 m beyond, so that it sloshes and the last two columns (beds 0.21 and
  // 0.23) stand dry. The zone covers x > 4, dry columns included. No water crosses the walls:
  // over 10^4 steps the stored volume must change by what the record says the zone took or
  // gave. A dry cell outside the computation exchanges nothing whatever its law's rate; before,
  // the record counted the rate of every zone cell, so that a constant loss that dried the
  // zone reported 1.75 times the water that left, and a gain the water the dry cells never got.
  struct CASE {
    const char* name;
    const char* laws;  // the ".varinfil" text
    int32_t stages;
    double tolerance;  // relative to the start volume
  };
  // Law 3 drains cells down to films below the dry depth of 1e-10 m, which the step resets to
  // 0 without a record: 4.6e-10 of the volume here. Elsewhere the balance holds to round-off.
  const CASE cases[] = {
      {"constant_loss_one_stage", "1\n1\n0 -1e-4 0\n", 1, 1e-13},
      {"constant_loss_two_stages", "1\n1\n0 -1e-4 0\n", 2, 1e-13},
      {"constant_gain", "1\n1\n0 1e-5 0\n", 2, 1e-13},
      {"level_law", "1\n1\n0.25 -1e-3 1e-5\n", 2, 1e-13},
      {"fraction_of_depth", "1\n3\n0.001\n", 2, 1e-9},
      {"curve_number", "1\n4\n0.5\n", 2, 1e-13},
      {"switched_off", "1\n2\n0\n", 2, 1e-13},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    PROBLEM_SETUP setup;
    setup.folder = (test::temp_dir() / (std::string("closed_basin_varinf_") + c.name)).string();
    std::filesystem::remove_all(setup.folder);
    setup.nbx = 12;
    setup.nby = 8;
    setup.stages = c.stages;
    setup.bed = [](double x, double) { return 0.02 * x; };
    setup.level = [](double x, double) { return x < 3.0 ? 0.3 : 0.2; };
    const std::string folder = setup.folder;
    const std::string laws = c.laws;
    setup.inputs = [folder, laws](BLOCKS_2D_FV_PW& b) {
      test::write_file(folder + "/block.varinfil", laws);
      // Zone 1 in coefficient 3 of the cells whose centre lies beyond x = 4.
      NOLT_REAL_2D zone;
      zone.init_from_header_real_2d(b.get_mesh_header());
      for (int32_t j = 1; j <= zone.nby; ++j)
        for (int32_t i = 1; i <= zone.nbx; ++i)
          zone.values(i, j) = b.origin.x + (i - 0.5) * b.dx > 4.0 ? 1.0f : 0.0f;
      b.put_array_values_into_nodes(zone, 3, 2);
      b.read_variable_infiltration();
    };
    PROBLEM p(setup);
    const std::vector<double> h0 = p.unknown(2);
    ASSERT_EQ(std::count(h0.begin(), h0.end(), 0.0), 16) << "the last two columns start dry";
    const VARIABLE_INFILTRATION_ZONE& zone = p.block->structures->variable_zones(1);
    ASSERT_EQ(zone.node_count, 64);
    const double v0 = p.volume();
    p.run(10000);
    const double exchanged = recorded_volume(zone.record);
    EXPECT_NEAR(p.volume() - v0, exchanged, c.tolerance * v0);
    if (std::string(c.name) == "switched_off") {
      EXPECT_EQ(exchanged, 0.0);
    } else {
      EXPECT_GT(std::fabs(exchanged), 0.05) << "the zone must have exchanged water";
    }
  }
}

TEST(ClosedBasin, ExfiltrationTakesNoMoreThanTheCellsHold) {
  // The basin of the test above, its zone the cells beyond x = 4 away from the walls, read from
  // ".exfil" and ".exf" files. Each law drains the zone within the 10^4 steps: the cells that
  // run dry must give no more than they hold, and the block must count as withdrawn what they
  // lost. Before, the outflow limitation of a draining cell left the withdrawal out: the cell
  // stayed below 0 however its sides were cut, the cells about it were cut in turn, and the
  // step never ended (the constant law on one stage); elsewhere the count exceeded the loss by
  // up to 5e-3 of the water.
  struct CASE {
    const char* name;
    const char* laws;  // the ".exfil" text
    int32_t stages;
    double tolerance;  // relative to the start volume
  };
  // The weir on each depth with no threshold slows as the depth falls and leaves films below
  // the dry depth of 1e-10 m, which the step resets to 0 uncounted: 8.5e-9 of the water here.
  const CASE cases[] = {
      {"constant_one_stage", "1\n4\n3\n0\n0\n0.01\n", 1, 1e-13},
      {"constant_two_stages", "1\n4\n3\n0\n0\n0.01\n", 2, 1e-13},
      {"weir_on_the_mean_level", "1\n1\n2\n0.5\n0.1\n", 2, 1e-13},
      {"weir_on_each_level", "1\n2\n2\n0.05\n0.1\n", 2, 1e-13},
      {"weir_on_each_depth", "1\n3\n2\n0.05\n0.0\n", 1, 2e-8},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    PROBLEM_SETUP setup;
    setup.folder = (test::temp_dir() / (std::string("closed_basin_exfil_") + c.name)).string();
    std::filesystem::remove_all(setup.folder);
    setup.nbx = 12;
    setup.nby = 8;
    setup.stages = c.stages;
    setup.bed = [](double x, double) { return 0.02 * x; };
    setup.level = [](double x, double) { return x < 3.0 ? 0.3 : 0.2; };
    const std::string folder = setup.folder + "/";
    const std::string laws = c.laws;
    setup.inputs = [folder, laws](BLOCKS_2D_FV_PW& b) {
      test::write_file(folder + "block.exfil", laws);
      NOLT_INTEGER_2D zone;
      zone.init_from_header_integer_2d(b.get_mesh_header());
      for (int32_t j = 1; j <= zone.nby; ++j)
        for (int32_t i = 1; i <= zone.nbx; ++i)
          zone.values(i, j) =
              b.origin.x + (i - 0.5) * b.dx > 4.0 && i < zone.nbx && j > 1 && j < zone.nby;
      zone.write_array_within_size(folder + "block.exf");
      b.exfiltration_zones.read_exfiltration_zones(folder + "block.exfil", folder + "block.exf", b);
      b.register_zone_cells_2d_fv();
    };
    PROBLEM p(setup);
    p.block->start_volume_balance_2d();
    const double v0 = p.volume();
    double worst = 0.0;
    for (int32_t k = 1; k <= 10000; ++k) {
      p.step();
      for (const double h : p.unknown(2)) ASSERT_GE(h, 0.0) << "step " << k;
      const auto& f = p.block->volume_flows;
      worst = std::max(worst, std::fabs(p.volume() - (v0 - f.source_out)) / v0);
    }
    const auto& f = p.block->volume_flows;
    EXPECT_TRUE(f.counted);
    EXPECT_EQ(f.source_in, 0.0);
    EXPECT_GT(f.source_out, 0.75 * v0) << "the zone must have drained the basin";
    EXPECT_LE(worst, c.tolerance);
  }
}

}  // namespace
}  // namespace nolt::problems
