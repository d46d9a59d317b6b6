// A closed flat block keeps its water while a 2D front runs over a dry bed or a film.
//
// A column of 2 m stands in a corner of the west side of a 20 x 10 block of 1 m cells and
// collapses in both directions over a bed that is dry or under a film. No water enters or
// leaves: whatever the reconstruction and the Runge-Kutta stages, the stored volume must stay
// that of the start but for the depths below the dry depth reset to 0, and no depth may turn
// negative. Cells the front drains are cut off by the outflow limitation, often behind two
// limited neighbours at once.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fv2d/kernels/step_kernels.hpp"
#include "fv2d/kernels/kernels_test_support.hpp"
#include "problem_block.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

TEST(WetAndDryVolume, TwoDimensionalFrontsKeepTheirWater) {
  const THREADS one_thread(1);  // small cases: no waits at the step's barriers
  // The relative change of the stored volume allowed over the run. The step changes the water
  // of a cell in one way alone: a depth below the dry depth of 1e-10 m is reset to 0, each
  // time by less than 1e-10 m3 here (2.5e-12 of the volume). At a front over a dry bed, and
  // where linear reconstruction lets tiny fluxes into the cells beside a front, that happens
  // a few times in most of the 2000 to 4000 steps of the run: up to 5.4e-9 of the volume
  // within 60 s. Elsewhere the volume keeps to round-off.
  const double round_off = 1e-10;
  const double with_resets = 1e-8;
  struct CASE {
    const char* name;
    int32_t reconstruction;
    int32_t stages;
    double film;  // initial depth outside the column
    double tolerance;
  };
  const CASE cases[] = {
      {"constant_one_stage_dry", 1, 1, 0.0, with_resets},
      {"constant_one_stage_mm", 1, 1, 1e-3, round_off},
      {"constant_one_stage_cm", 1, 1, 1e-2, round_off},
      {"constant_two_stages_dry", 1, 2, 0.0, with_resets},
      {"constant_two_stages_mm", 1, 2, 1e-3, round_off},
      {"constant_two_stages_cm", 1, 2, 1e-2, round_off},
      {"linear_one_stage_dry", 2, 1, 0.0, with_resets},
      {"linear_one_stage_mm", 2, 1, 1e-3, with_resets},
      {"linear_one_stage_cm", 2, 1, 1e-2, with_resets},
      {"linear_two_stages_dry", 2, 2, 0.0, with_resets},
      {"linear_two_stages_mm", 2, 2, 1e-3, with_resets},
      {"linear_two_stages_cm", 2, 2, 1e-2, with_resets},
  };
  for (const CASE& c : cases) {
    PROBLEM_SETUP s;
    s.folder = (test::temp_dir() / (std::string("wetdry_volume_") + c.name)).string();
    std::filesystem::remove_all(s.folder);
    s.nbx = 20;
    s.nby = 10;
    s.reconstruction = c.reconstruction;
    s.stages = c.stages;
    const double film = c.film;
    s.level = [film](double x, double y) { return x < 5.0 && y > 3.0 && y < 7.0 ? 2.0 : film; };
    PROBLEM p(s);
    const double v0 = p.volume();
    double worst = 0.0;
    int32_t worst_at = 0;
    for (int32_t k = 1; k <= 60; ++k) {
      p.run_until(double(k));
      const double e = std::fabs(p.volume() - v0) / v0;
      if (e > worst) {
        worst = e;
        worst_at = k;
      }
    }
    EXPECT_LE(worst, c.tolerance) << c.name << " at t = " << worst_at;
    for (const double d : p.unknown(2)) ASSERT_TRUE(std::isfinite(d) && d >= 0.0) << c.name;
  }
}

}  // namespace
}  // namespace nolt::problems
