#include "mesh/root/run_guards.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/console/console.hpp"
#include "core/console/stop.hpp"

namespace nolt {
namespace {

// Above 1, 0 or below, or no number: a stop naming the key, the file and the value; above the limit of the
// stage count on the mesh's dimensions: a WARNING line; below: nothing.
TEST(RunGuardSettings, CourantNumberAgainstTheSchemesStability) {
  struct Case {
    double courant;
    int32_t stages, dimensions;
    bool stops, warns;
  };
  const Case cases[] = {
      {0.45, 1, 2, false, false}, {0.6, 1, 2, false, true},  {0.9, 2, 2, false, false},
      {1.0, 3, 2, false, false},  {0.9, 1, 1, false, false}, {1.2, 2, 2, true, false},
      {5.0, 1, 1, true, false},   {std::nan(""), 2, 2, true, false},
      // A step of no length, or one back in time.
      {0.0, 2, 2, true, false},   {0.0, 2, 1, true, false},   {-0.5, 2, 2, true, false},
      {-0.25, 2, 2, true, false}, {-99999.0, 1, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.courant) + ", " + std::to_string(c.stages) + " stages, " +
                 std::to_string(c.dimensions) + "D");
    ConsoleCapture console;
    std::string message;
    try {
      check_courant_number(c.courant, c.stages, c.dimensions, "sim.param", nullptr);
    } catch (const ProcessStop& s) {
      message = s.message();
    }
    EXPECT_EQ(!message.empty(), c.stops) << message;
    if (c.stops) {
      EXPECT_NE(message.find("\"Courant Number\" of the group \"Temporal scheme\" in sim.param is"),
                std::string::npos)
          << message;
    }
    EXPECT_EQ(console.text().find("WARNING") != std::string::npos, c.warns) << console.text();
  }
}

// The floor follows the first positive finite step; a block at rest (an unbounded step) sets
// no reference.
TEST(RunGuardSettings, TimeStepFloorFollowsTheFirstSoundStep) {
  TIME_STEP_FLOOR floor;
  EXPECT_FALSE(floor.below(INFINITY));
  EXPECT_FALSE(floor.below(0.0));
  EXPECT_FALSE(floor.below(0.5));
  EXPECT_EQ(floor.first_step, 0.5);
  EXPECT_FALSE(floor.below(0.6e-6));
  EXPECT_TRUE(floor.below(0.4e-6));
  floor.fraction = 0.5;
  EXPECT_TRUE(floor.below(0.2));
  EXPECT_NE(time_step_floor_text(0.2, floor).find("below its floor 0.25 s (0.5 of the first step 0.5 s)"),
            std::string::npos);
}

}  // namespace
}  // namespace nolt
