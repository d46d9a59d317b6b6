// A lake at rest over a bumpy bed with dry islands, in a walled basin: the wet cells keep
// their level h + z and zero discharge to round-off, and the islands stay dry. Bed and level
// are multiples of 1/256 so that the level is the same in every wet cell to the last bit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "problem_block.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

double quantised(double v) { return std::round(v * 256.0) / 256.0; }

// Ripples under the whole lake and two hills that rise above its level 1.
double bumpy_bed(double x, double y) {
  const double ripples = 0.2 + 0.15 * std::sin(0.9 * x) * std::cos(0.7 * y);
  const double hill_a = 1.1 * std::exp(-((x - 6.5) * (x - 6.5) + (y - 5.5) * (y - 5.5)) / 4.0);
  const double hill_b = 1.3 * std::exp(-((x - 17.0) * (x - 17.0) + (y - 10.0) * (y - 10.0)) / 6.0);
  return quantised(ripples + hill_a + hill_b);
}

TEST(LakeAtRest, WetCellsKeepLevelAndRestAndIslandsStayDry) {
  for (int32_t stages : {1, 2}) {
    PROBLEM_SETUP setup;
    setup.folder = (test::temp_dir() / "lake_at_rest").string();
    setup.nbx = 24;
    setup.nby = 16;
    setup.stages = stages;
    setup.bed = bumpy_bed;
    setup.level = [](double, double) { return 1.0; };
    PROBLEM p(setup);
    const std::vector<double> z = p.unknown(1);
    const std::vector<double> h0 = p.unknown(2);
    int islands = 0;
    for (double h : h0) islands += h == 0.0;
    ASSERT_GT(islands, 4) << "the hills must stand above the lake";
    ASSERT_LT(islands, static_cast<int>(h0.size()) / 4);
    p.run(1000);
    EXPECT_EQ(p.block->iteration, 1000);
    const std::vector<double> h = p.unknown(2);
    const std::vector<double> qx = p.unknown(3);
    const std::vector<double> qy = p.unknown(4);
    for (size_t c = 0; c < h.size(); ++c) {
      if (h0[c] == 0.0) {
        EXPECT_EQ(h[c], 0.0) << "island cell " << c << ", " << stages << " stages";
      } else {
        EXPECT_TRUE(test::close(h[c] + z[c], 1.0, 1e-12, 0.0)) << "cell " << c << ", " << stages;
      }
      EXPECT_TRUE(test::close(qx[c], 0.0, 1e-12, 0.0)) << "cell " << c << ", " << stages;
      EXPECT_TRUE(test::close(qy[c], 0.0, 1e-12, 0.0)) << "cell " << c << ", " << stages;
    }
  }
}

}  // namespace
}  // namespace nolt::problems
