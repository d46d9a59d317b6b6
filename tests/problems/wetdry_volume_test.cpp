// A closed flat block keeps its water while a 2D front runs over a dry bed or a film.
//
// A column of 2 m stands in a corner of the west side of a 20 x 10 block of 1 m cells and
// collapses in both directions over a bed that is dry or under a film. No water enters or
// leaves: the stored volume must stay that of the start to round-off whatever the
// reconstruction and the Runge-Kutta stages, and no depth may turn negative.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fv2d/kernels/step_kernels.hpp"
#include "problem_block.hpp"
#include "test_support.hpp"

namespace nolt::problems {
namespace {

// The cases are small: one thread runs them without waits at the step's barriers.
class ONE_THREAD {
 public:
  ONE_THREAD() : saved_(block_step_thread_count()) { block_step_thread_count() = 1; }
  ~ONE_THREAD() { block_step_thread_count() = saved_; }

 private:
  int32_t saved_;
};

TEST(WetAndDryVolume, TwoDimensionalFrontsKeepTheirWater) {
  const ONE_THREAD one_thread;
  struct CASE {
    const char* name;
    int32_t reconstruction;
    int32_t stages;
    double film;
  };
  const CASE cases[] = {
      {"constant_one_stage_dry", 1, 1, 0.0},     {"constant_one_stage_mm", 1, 1, 1e-3},
      {"constant_one_stage_cm", 1, 1, 1e-2},     {"constant_two_stages_dry", 1, 2, 0.0},
      {"constant_two_stages_mm", 1, 2, 1e-3},    {"constant_two_stages_cm", 1, 2, 1e-2},
      {"linear_one_stage_dry", 2, 1, 0.0},       {"linear_one_stage_mm", 2, 1, 1e-3},
      {"linear_one_stage_cm", 2, 1, 1e-2},       {"linear_two_stages_dry", 2, 2, 0.0},
      {"linear_two_stages_mm", 2, 2, 1e-3},      {"linear_two_stages_cm", 2, 2, 1e-2},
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
    EXPECT_LE(worst, 1e-10) << c.name << " at t = " << worst_at;
    for (const double d : p.unknown(2)) ASSERT_TRUE(std::isfinite(d) && d >= 0.0) << c.name;
  }
}

}  // namespace
}  // namespace nolt::problems
