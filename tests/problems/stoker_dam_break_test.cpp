// The exact solution of the dam break on a wet bed against values found independently.
#include "stoker_dam_break.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "test_support.hpp"

namespace nolt::problems {
namespace {

TEST(StokerDamBreak, MiddleStateMatchesIndependentValues) {
  // Middle states found by bisection of the middle-state equation, by hand.
  struct Case {
    double hl, hr, g, hm, um, s;
  };
  const std::vector<Case> cases = {
      {1.0, 0.1, 9.81, 0.396174816799443, 2.32135499564074, 3.10513365066821},
      {1.0, 0.5, 9.81, 0.726920446187286, 0.92336390197708, 2.95791812018753},
      {2.0, 1.0, 1.0, 1.45384089237457, 0.416920630975483, 1.33556995936474},
      {1.0, 0.001, 9.81, 0.0668297834161849, 4.64480109042853, 4.71535883571327},
  };
  for (const Case& c : cases) {
    const STOKER_DAM_BREAK s = stoker_dam_break(c.hl, c.hr, c.g);
    EXPECT_TRUE(test::close(s.hm, c.hm, 0.0, 1e-12)) << c.hr;
    EXPECT_TRUE(test::close(s.um, c.um, 0.0, 1e-12)) << c.hr;
    EXPECT_TRUE(test::close(s.shock_speed, c.s, 0.0, 1e-12)) << c.hr;
    // Mass and momentum balances across the bore moving at s into still water.
    const double qm = s.hm * s.um;
    EXPECT_TRUE(test::close(s.shock_speed * (s.hm - s.hr), qm, 1e-13, 1e-13));
    EXPECT_TRUE(test::close(s.shock_speed * qm, qm * s.um + 0.5 * s.g * (s.hm * s.hm - s.hr * s.hr),
                            1e-12, 1e-12));
  }
}

TEST(StokerDamBreak, ProfileAcrossItsWaves) {
  const STOKER_DAM_BREAK s = stoker_dam_break(1.0, 0.1, 9.81, 50.0);
  const double t = 2.0, cl = std::sqrt(9.81);
  // Still water ahead of both waves.
  EXPECT_EQ(s.depth(50.0 - 2.0 * cl - 0.01, t), 1.0);
  EXPECT_EQ(s.velocity(50.0 - 2.0 * cl - 0.01, t), 0.0);
  EXPECT_EQ(s.depth(50.0 + 2.0 * s.shock_speed + 0.01, t), 0.1);
  // The middle state is supercritical here (um > cm), so the gate sees the critical depth
  // 4 hl / 9 and the velocity 2 cl / 3.
  EXPECT_TRUE(test::close(s.depth(50.0, t), 4.0 / 9.0, 1e-15, 0.0));
  EXPECT_TRUE(test::close(s.velocity(50.0, t), 2.0 * cl / 3.0, 1e-15, 0.0));
  EXPECT_TRUE(test::close(s.depth(48.0, t), 0.597670945868079, 1e-14, 0.0));
  EXPECT_TRUE(test::close(s.velocity(48.0, t), 1.42139463511544, 1e-13, 0.0));
  // The rarefaction's tail meets the middle state without a jump.
  const double tail = 50.0 + (s.um - std::sqrt(9.81 * s.hm)) * t;
  EXPECT_TRUE(test::close(s.depth(tail - 1e-9, t), s.hm, 1e-8, 0.0));
  EXPECT_TRUE(test::close(s.velocity(tail - 1e-9, t), s.um, 1e-8, 0.0));
  EXPECT_EQ(s.depth(54.0, t), s.hm);
  EXPECT_EQ(s.velocity(54.0, t), s.um);
  // The mean over a cell across the bore lies between both depths.
  const double bore = 50.0 + s.shock_speed * t;
  const double mean = s.mean_depth(bore - 0.5, bore + 0.5, t);
  EXPECT_TRUE(test::close(mean, 0.5 * (s.hm + 0.1), 1e-3, 0.0));
}

}  // namespace
}  // namespace nolt::problems
