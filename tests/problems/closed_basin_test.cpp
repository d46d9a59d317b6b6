// Water sloshing in a closed basin: the walls let nothing out, so the stored volume changes
// only by round-off on a wet bed, and, where cells dry and wet again, by the depths below
// 1e-10 that the cells reset to 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

}  // namespace
}  // namespace nolt::problems
