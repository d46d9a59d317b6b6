// A lake at rest over a bumpy bed with dry islands, in a walled basin: the wet cells keep
// their level h + z and zero discharge to round-off, and the islands stay dry, over 10^5 steps
// of one, two and three stages on cells whose fluxes round off, on basins of several sizes;
// a small hump of water on such a lake runs about without gaining energy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "fv2d/kernels/step_kernels.hpp"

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

// Bed and level are multiples of 1/256 on cells of 1 m: the level is the same in every wet
// cell to the last bit, and the fluxes are exact.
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
    const auto islands = std::count(h0.begin(), h0.end(), 0.0);
    ASSERT_GT(islands, 4) << "the hills must stand above the lake";
    ASSERT_LT(islands, static_cast<std::ptrdiff_t>(h0.size()) / 4);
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

// The lake of a long run: ripples under water 0.5 deep and a hill whose top stands dry, on
// cells of 0.1 m, so that the fluxes round off. Bed values are multiples of 2^-16: the
// single-precision transfer keeps them and 0.5 - z exactly, so h + z = 0.5 in every wet cell
// at the start.
double on_long_run_grid(double z) { return std::round(z * 65536.0) / 65536.0; }
double long_run_ripples(double x, double y, double height) {
  return 0.1 + height * std::sin(7.0 * x) * std::cos(5.0 * y);
}
double long_run_bed(double x, double y) {
  const double hill = 0.7 * std::exp(-((x - 0.6) * (x - 0.6) + (y - 0.5) * (y - 0.5)) / 0.05);
  return on_long_run_grid(long_run_ripples(x, y, 0.08) + hill);
}
// Gentle ripples alone: the depth is nearly the same everywhere, so that every cell's waves
// run at nearly the Courant number of the time step.
double gentle_ripple_bed(double x, double y) {
  return on_long_run_grid(long_run_ripples(x, y, 0.02));
}

// The step thread count for one test.
class STEP_THREADS {
 public:
  explicit STEP_THREADS(int32_t n) : saved_(block_step_thread_count()) {
    block_step_thread_count() = n;
  }
  ~STEP_THREADS() { block_step_thread_count() = saved_; }

 private:
  int32_t saved_;
};

std::string figure(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", v);
  return text;
}

// A basin of nbx by nby square cells of side d in a folder `name`.
PROBLEM_SETUP basin(const char* name, int32_t nbx, int32_t nby, double d, bool wet_and_dry,
                    int32_t stages) {
  PROBLEM_SETUP setup;
  setup.folder = (test::temp_dir() / name).string();
  setup.nbx = nbx;
  setup.nby = nby;
  setup.dx = setup.dy = d;
  setup.wet_and_dry = wet_and_dry;
  setup.stages = stages;
  return setup;
}

PROBLEM_SETUP long_run_lake(bool wet_and_dry, int32_t stages) {
  PROBLEM_SETUP setup = basin("lake_long_run", 12, 10, 0.1, wet_and_dry, stages);
  setup.bed = long_run_bed;
  setup.level = [](double, double) { return 0.5; };
  return setup;
}

// The walled basins of the long runs, each of cells of 0.1 m under the level 0.5.
struct LAKE_BASIN {
  const char* name;
  int32_t nbx, nby;
  double (*bed)(double x, double y);
  bool island;  // the hill's top stands dry
};

// With one stage and the damping of two, the lakes of the first four grew from the round-off
// at Courant 0.25 within 4000 to 30000 steps (the hill in a corner of the smallest), the
// gentle ripples within 2000.
const LAKE_BASIN lake_basins[] = {
    {"island_10x8", 10, 8, long_run_bed, true},      {"island_12x10", 12, 10, long_run_bed, true},
    {"island_6x5", 6, 5, long_run_bed, true},        {"island_10x10", 10, 10, long_run_bed, true},
    {"ripples_8x6", 8, 6, gentle_ripple_bed, false},
};

// A case's name in the test's report.
void PrintTo(const LAKE_BASIN& lake, std::ostream* out) { *out << lake.name; }

class LakeAtRest : public ::testing::TestWithParam<std::tuple<LAKE_BASIN, int32_t>> {};

TEST_P(LakeAtRest, StaysAtRestOverLongRuns) {
  // Without damping the round-off in the discharges grows by the explicit stages' factor
  // above 1 at every step, and the level is centimetres off within 10^4 steps. Each block type
  // with the basin's stage count (two: the default 1/2, 1/2): 10^5 steps at Courant 0.25, the
  // level and the rest checked every 1000 steps. One thread: the long runs cost less, and the
  // thread counts give the same states (checked below and by the step tests).
  const auto& [lake, stages] = GetParam();
  STEP_THREADS one(1);
  for (bool wet_and_dry : {false, true}) {
    SCOPED_TRACE(std::string(lake.name) + ", " + (wet_and_dry ? "wet and dry" : "pure water") +
                 ", " + std::to_string(stages) + " stages");
    PROBLEM_SETUP setup = basin(lake.name, lake.nbx, lake.nby, 0.1, wet_and_dry, stages);
    setup.bed = lake.bed;
    setup.level = [](double, double) { return 0.5; };
    PROBLEM p(setup);
    const std::vector<double> z = p.unknown(1);
    const std::vector<double> h0 = p.unknown(2);
    const auto islands = std::count(h0.begin(), h0.end(), 0.0);
    if (lake.island) {
      ASSERT_GT(islands, 2) << "the hill must stand above the lake";
    } else {
      ASSERT_EQ(islands, 0);
    }
    double worst_level = 0.0, worst_q = 0.0;
    for (int32_t block = 1; block <= 100; ++block) {
      p.run(1000);
      const std::vector<double> h = p.unknown(2);
      const std::vector<double> qx = p.unknown(3);
      const std::vector<double> qy = p.unknown(4);
      for (size_t c = 0; c < h.size(); ++c) {
        if (h0[c] == 0.0) {
          ASSERT_EQ(h[c], 0.0) << "island cell " << c << " at step " << 1000 * block;
        } else {
          worst_level = std::max(worst_level, std::fabs(h[c] + z[c] - 0.5));
        }
        worst_q = std::max({worst_q, std::fabs(qx[c]), std::fabs(qy[c])});
      }
      ASSERT_LT(worst_level, 1e-10) << "step " << 1000 * block;
      ASSERT_LT(worst_q, 1e-10) << "step " << 1000 * block;
    }
    EXPECT_EQ(p.block->iteration, 100000);
    RecordProperty(std::string("worst_level_") + (wet_and_dry ? "wd" : "pw"), figure(worst_level));
    RecordProperty(std::string("worst_q_") + (wet_and_dry ? "wd" : "pw"), figure(worst_q));
  }
}

INSTANTIATE_TEST_SUITE_P(Basins, LakeAtRest,
                         ::testing::Combine(::testing::ValuesIn(lake_basins),
                                            ::testing::Values(1, 2, 3)),
                         [](const ::testing::TestParamInfo<LakeAtRest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param)) + "_stages";
                         });

TEST(LakeAtRest, RoundOffIsTheSameOnOneAndFourThreads) {
  // The still lake keeps its discharges at 0 to the bit: its pressure, flat to the rounding of
  // its sides' terms, is 0 (before, its round-off moved them). A hump of 1e-6 m at one end
  // moves it, the same to the bit whatever the thread count.
  for (bool wet_and_dry : {false, true}) {
    auto run = [&](int32_t threads, bool hump) {
      STEP_THREADS n(threads);
      PROBLEM_SETUP setup = long_run_lake(wet_and_dry, 2);
      if (hump) setup.level = [](double x, double) { return x < 0.3 ? 0.500001 : 0.5; };
      PROBLEM p(setup);
      p.run(2000);
      std::vector<double> s;
      for (int32_t k = 1; k <= 4; ++k)
        for (double v : p.unknown(k)) s.push_back(v);
      return s;
    };
    const auto fastest = [](const std::vector<double>& s) {
      double moved = 0.0;
      for (size_t c = s.size() / 2; c < s.size(); ++c) moved = std::max(moved, std::fabs(s[c]));
      return moved;
    };
    EXPECT_EQ(fastest(run(1, false)), 0.0) << "still water keeps its discharges at 0";
    const std::vector<double> one = run(1, true);
    EXPECT_GT(fastest(one), 0.0) << "the hump must have moved the discharges";
    EXPECT_EQ(run(4, true), one) << (wet_and_dry ? "wet and dry" : "pure water");
  }
}

// The total energy of the water: the sum over the wet cells of
//   area (g h^2 / 2 + g h z + (qx^2 + qy^2) / (2 h)),
// potential energy above the datum plus kinetic energy. In a closed basin without friction
// it can only be lost.
double total_energy(const PROBLEM& p) {
  constexpr double g = 9.81;
  const std::vector<double> z = p.unknown(1);
  const std::vector<double> h = p.unknown(2);
  const std::vector<double> qx = p.unknown(3);
  const std::vector<double> qy = p.unknown(4);
  const double area = p.setup.dx * p.setup.dy;
  double e = 0.0;
  for (size_t c = 0; c < h.size(); ++c) {
    if (h[c] <= 0.0) continue;
    e += area *
         (0.5 * g * h[c] * h[c] + g * h[c] * z[c] + (qx[c] * qx[c] + qy[c] * qy[c]) / (2.0 * h[c]));
  }
  return e;
}

TEST(LakeAtRest, SmallPulseStaysBounded) {
  // LeVeque's test: on a basin of 2 m by 1 m with the level at 1 m over the smooth bump
  // z = 0.8 exp(-5 (x - 0.9)^2 - 50 (y - 0.5)^2), a hump of 1e-3 m of water for
  // 0.05 < x < 0.15 runs over the bump and back from the walls. Its energy is some 5e-8 of
  // the total: the total must never rise above its start by more than 1e-6 of it over 10^4
  // steps of the default scheme. Undamped, the explicit stages amplify the small waves until
  // they are a multiple of the hump.
  for (bool wet_and_dry : {false, true}) {
    SCOPED_TRACE(wet_and_dry ? "wet and dry" : "pure water");
    PROBLEM_SETUP setup = basin("leveque_pulse", 50, 25, 0.04, wet_and_dry, 2);
    setup.bed = [](double x, double y) {
      return 0.8 * std::exp(-5.0 * (x - 0.9) * (x - 0.9) - 50.0 * (y - 0.5) * (y - 0.5));
    };
    setup.level = [](double x, double) { return x > 0.05 && x < 0.15 ? 1.001 : 1.0; };
    PROBLEM p(setup);
    const double e0 = total_energy(p);
    double worst = 0.0, moving = 0.0;
    for (int32_t k = 1; k <= 10000; ++k) {
      p.step();
      if (k % 10 != 0) continue;
      worst = std::max(worst, (total_energy(p) - e0) / e0);
      for (double q : p.unknown(3)) moving = std::max(moving, std::fabs(q));
      ASSERT_LE(worst, 1e-6) << "step " << k;
    }
    EXPECT_GT(moving, 1e-4) << "the hump must have run";
    RecordProperty(std::string("energy_rise_") + (wet_and_dry ? "wd" : "pw"), figure(worst));
    RecordProperty(std::string("energy_change_at_end_") + (wet_and_dry ? "wd" : "pw"),
                   figure((total_energy(p) - e0) / e0));
  }
}

}  // namespace
}  // namespace nolt::problems
